// Handheld address records for the contacts table's tests, laid out by the
// tests' own record image (testsupport/HandheldUnits.h) and read back
// through their length table, apart from the library's code.
#ifndef OUTLOOK_LIBRARY_TESTS_SUPPORT_ADDRESSRECORDS_H
#define OUTLOOK_LIBRARY_TESTS_SUPPORT_ADDRESSRECORDS_H

#include "Pim/Address/AddressTable.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using AddressTexts = std::map<AddrField, std::string>;

// An address record as the handheld sends it: the id, the category,
// HomeOffice "2" and the texts given (every other text empty), each with
// its NUL; ShowNthNo and ShowNthNoH "1", PhoneType and HPhoneType their
// digits ("111" unless given), without one.
Bytes AddressRecord(uint32_t id, const AddressTexts &texts, uint16_t group = 1);

// The values of a record image through its length table, each its bytes;
// nothing when the lengths do not add up to the image.
std::optional<std::vector<std::string>> ImageValues(const Bytes &image, size_t fieldCount);

// A record image of these values.
Bytes ImageOf(const std::vector<std::string> &values);

// A value's text: up to its NUL.
std::string TextOf(const std::string &value);

// A text as a value: the text and its NUL, but the four type fields as
// their characters alone.
std::string ValueOf(AddrField field, const std::string &text);

#endif

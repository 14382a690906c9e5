// The contacts table (SyncTable 6) of the Outlook sync library: a handheld
// address record and an Outlook contact (Class 40), each way.
//
// The record (AddrDMField as a record image, numbers big-endian):
//   0   36 16-bit field lengths
//   72  UNIQUEID (32-bit), GROUP (16-bit), HomeOffice (a character, NUL)
//   80  fields 3 to 35 in order, each its bytes and a zero pad byte when
//       its length is odd; a text ends at its NUL or its length
// A record is read only through its length table: it is a record when the
// 36 lengths stay within AddrDMField, UNIQUEID has 4 bytes and the padded
// lengths add up to the block.
//
// Phones: three office slots (PHONE1 to PHONE3) and three home slots
// (HomePHONE1 to HomePHONE3), each with a type digit in PhoneType or
// HPhoneType: 1 voice (a first and a second number per side), 2 fax,
// 3 mobile, 4 pager, 5 other; mobile, pager and other are one number
// each, shared by both sides. The module keeps no category: the map row's
// Group stays unwritten and the PC sends GROUP 1.
//
// WEB is sent from WebPage and written to BusinessHomePage. A field the
// handheld sends back as it got it leaves the contact's value alone: a
// text cut for the handheld keeps its whole, WEB leaves BusinessHomePage,
// and the phone slots and digits as sent leave every number, also those
// the six slots had no room for.
#ifndef OUTLOOK_LIBRARY_CONTACTSMODULE_H
#define OUTLOOK_LIBRARY_CONTACTSMODULE_H

#include "outlook/library/TableModule.h"

extern const RecordFunctions CONTACT_RECORDS;

#endif

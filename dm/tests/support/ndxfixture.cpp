/*
 * Builds field values, appends records through the engine and reads them back, by field, in key
 * order or from the raw index bytes.
 */
#include "dm/tests/support/ndxfixture.h"

#include "dm/tests/support/dmcheck.h"

#include <cstring>

// U16 and U32 keep the host's byte order, unlike the big-endian files.
Bytes U16(uint16_t v)
{
    Bytes b(2);
    std::memcpy(b.data(), &v, 2);
    return b;
}

Bytes U32(uint32_t v)
{
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

Bytes Str(const std::string &s)
{
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

long AppendRecord(DMCS *pDMCS, const Record &record)
{
    long lResult = DMAppend(pDMCS);
    // A field without a value is not written, and the first failure ends the loop.
    for (size_t f = 0; lResult >= 0 && f < record.size(); ++f)
        if (record[f])
            lResult = DMWrite(pDMCS, WORD(f), record[f]->data(), DWORD(record[f]->size()));
    if (lResult < 0)
        return lResult;
    lResult = DMFlush(pDMCS);
    // Returns one less than DMFlush gives, so 3 becomes 2; errors pass unchanged.
    return lResult < 0 ? lResult : lResult - 1;
}

Value ReadValue(DMCS *pDMCS, WORD wField)
{
    Bytes buffer(65536);
    DWORD dwLength = DWORD(buffer.size());
    // A failed read and an empty value both come back as nullopt.
    if (DMRead(pDMCS, wField, buffer.data(), &dwLength) < 0 || dwLength == 0)
        return std::nullopt;
    buffer.resize(dwLength);
    return buffer;
}

std::vector<uint16_t> NDXRecordNumbers(const std::string &ndxPath)
{
    Bytes file = ReadFileBytes(ndxPath);
    std::vector<uint16_t> numbers;
    if (file.size() < 38)
        return numbers;
    // Bytes 20 and 21 count the key fields; with 2 the numbers start at 40.
    size_t start = 36 + 2 * ((file[20] << 8) | file[21]);
    for (size_t i = start; i + 1 < file.size(); i += 2)
        numbers.push_back(uint16_t((file[i] << 8) | file[i + 1]));
    return numbers;
}

std::vector<long> WalkInKeyOrder(DMCS *pDMCS)
{
    std::vector<long> walk;
    // Any negative result ends the walk, an error as well as the end.
    for (long lNth = DMSeekWithNDX(pDMCS, 0, DMSEEK_SET); lNth >= 0; lNth = DMNextWithNDX(pDMCS))
        walk.push_back(lNth);
    return walk;
}

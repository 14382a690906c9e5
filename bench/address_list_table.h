// An address table as a person's address book holds it, for the benchmarks
// of the address list and of the desktop's memory: a surname, given name,
// company, e-mail and phone per record from a fixed seed (a few surnames in
// twenty begin with "K"), four categories, and the default Group.grp.
#ifndef BENCH_ADDRESS_LIST_TABLE_H
#define BENCH_ADDRESS_LIST_TABLE_H

#include <filesystem>

// Writes Address.dm of records records and Group.grp into folder; throws
// std::runtime_error when a file cannot be written.
void WriteAddressTable(const std::filesystem::path &folder, long records);

#endif

// A libZLKOLTB.so without SetTable, for the add-in's tests.
extern "C" __attribute__((visibility("default"))) int SetTables()
{
    return 0;
}

// The one exception the object model throws: what failed, in a sentence.
// Every member of every class may throw it (a missing store, an item gone
// from its folder, a value out of range, a file that cannot be written);
// nothing else leaves the model except std::bad_alloc.
#ifndef OUTLOOK_MODEL_ERROR_H
#define OUTLOOK_MODEL_ERROR_H

#include <stdexcept>
#include <string>

namespace Outlook {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string &what) : std::runtime_error(what) {}
};

} // namespace Outlook

#endif

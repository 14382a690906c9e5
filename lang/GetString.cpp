// The GetString export: picks the language from the locale and hands out the
// text in code page 936.
#include "lang/Langora.h"

#include "lang/texts.h"
#include "platform/codepage.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The locale variables in the order POSIX gives them weight for messages.
bool LocaleIsChinese()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        if (value && value[0])
            return std::string_view(value).starts_with("zh");
    }
    return false;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int GetString(char *buffer, int id)
{
    if (!buffer)
        return -1;
    const LanguageText *text = FindLanguageText(id);
    if (!text) {
        buffer[0] = '\0';
        return -1;
    }
    Cp936Text encoded = Utf8ToCp936(LocaleIsChinese() ? text->chinese : text->english, LANGORA_BUFFER_SIZE - 1);
    std::memcpy(buffer, encoded.bytes.data(), encoded.bytes.size());
    buffer[encoded.bytes.size()] = '\0';
    return static_cast<int>(encoded.bytes.size());
}

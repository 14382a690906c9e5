// What an item's file holds, parsed: a vCard, an iCalendar object or bytes
// the model only carries (a mail). The item classes read and change it; the
// item writes it back whole. One thread at a time.
#ifndef OUTLOOK_MODEL_ITEMDOCUMENT_H
#define OUTLOOK_MODEL_ITEMDOCUMENT_H

#include <memory>
#include <string>

namespace Outlook {

class ItemDocument {
public:
    virtual ~ItemDocument() = default;

    // The extension of the item's file name (".vcf" ...).
    virtual const char *Extension() const = 0;
    virtual std::unique_ptr<ItemDocument> Clone() const = 0;
    // For a copy: drops the UID that ties the content to its file.
    virtual void ForgetIdentity() = 0;
    // Adds what every written file carries (a UID, uid when it has none ...).
    virtual void PrepareForSave(const std::string &uid) = 0;
    // The file's bytes.
    virtual std::string Serialize() const = 0;
};

// Bytes carried as they are (a mail in Deleted Items).
class RawDocument : public ItemDocument {
public:
    RawDocument(std::string bytes, const char *extension) : m_bytes(std::move(bytes)), m_extension(extension) {}
    const char *Extension() const override { return m_extension; }
    std::unique_ptr<ItemDocument> Clone() const override { return std::make_unique<RawDocument>(*this); }
    void ForgetIdentity() override {}
    void PrepareForSave(const std::string &) override {}
    std::string Serialize() const override { return m_bytes; }

private:
    std::string m_bytes;
    const char *m_extension;
};

} // namespace Outlook

#endif

// The category boxes.
#include "Pim/Frame/SlotComboBox.h"

#include "platform/codepage.h"

namespace {
// The stored bytes of the name, beside the id, so Entries gives them back unchanged.
constexpr int kNameRole = Qt::UserRole + 1;
}

TSlotComboBox::TSlotComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void TSlotComboBox::SetEntries(const std::vector<CategoryEntry> &entries)
{
    clear();
    for (const CategoryEntry &entry : entries) {
        // The id goes under the default user role, where findData and currentData look. The text
        // is a lossy conversion, so the stored bytes are kept separately.
        addItem(QString::fromStdString(Cp936ToUtf8Lossy(entry.name)), int(entry.id));
        setItemData(count() - 1, QByteArray::fromStdString(entry.name), kNameRole);
    }
    // Adding to an empty box selects its first entry; this undoes that, so nothing counts as
    // chosen until SelectId or the person picks one.
    setCurrentIndex(-1);
}

std::vector<CategoryEntry> TSlotComboBox::Entries() const
{
    std::vector<CategoryEntry> entries;
    for (int i = 0; i < count(); ++i)
        entries.push_back({itemData(i, kNameRole).toByteArray().toStdString(), uint16_t(itemData(i).toInt())});
    return entries;
}

std::optional<uint16_t> TSlotComboBox::SelectedId() const
{
    // An empty result keeps "nothing selected" apart from a selected id of 0.
    if (currentIndex() < 0)
        return std::nullopt;
    return uint16_t(currentData().toInt());
}

bool TSlotComboBox::SelectId(uint16_t id)
{
    // An unknown id gives -1, which also clears the former selection; of duplicate ids the first
    // entry is taken.
    const int index = findData(int(id));
    setCurrentIndex(index);
    return index >= 0;
}

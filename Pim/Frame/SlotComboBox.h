// A drop-down list whose entries each stand for a slot of a table (a
// category of Group.grp): the entry shows the slot's name and carries its
// id, so two slots of one name stay apart and an entry is found by its id,
// whatever its name. Names arrive in code page 936 and are shown through the
// lossy conversion. A person's pick is the activated signal.
#ifndef PIM_FRAME_SLOTCOMBOBOX_H
#define PIM_FRAME_SLOTCOMBOBOX_H

#include "Pim/Data/PIMGroupTable.h"

#include <QComboBox>
#include <cstdint>
#include <optional>
#include <vector>

class TSlotComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TSlotComboBox(QWidget *parent = nullptr);

    // Replaces the entries; none is selected afterwards.
    void SetEntries(const std::vector<CategoryEntry> &entries);
    // The entries in box order, as given.
    std::vector<CategoryEntry> Entries() const;

    // The id of the selected entry; nothing when none is selected.
    std::optional<uint16_t> SelectedId() const;
    // Selects the first entry of that id; with none, the box keeps no
    // selection. False when no entry has it.
    bool SelectId(uint16_t id);
};

#endif

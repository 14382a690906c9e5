// Step 2 of a build: the text file to load and the grid of its fields,
// six rows at a time, with a name, a type and a length each.
#ifndef DMTOOL_BUILDER_FIELDSETUPPAGE_H
#define DMTOOL_BUILDER_FIELDSETUPPAGE_H

#include "dmtool/builder/KestrinePage.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollBar;

class FieldSetupPage : public KestrinePage {
    Q_OBJECT
public:
    static constexpr int GridRows = 6;

    explicit FieldSetupPage(WizardApp &app, QWidget *parent = nullptr);

    void Activate() override;
    bool isComplete() const override;
    bool validatePage() override;
    int nextId() const override;

public slots:
    void Browse();
    void RefreshFieldGrid();
    void ApplyTypeToRow(int row);
    // False after telling the user about the first field without a name or
    // without a length.
    bool ValidateFields();

private slots:
    void NameEdited(int row);
    void LengthEdited(int row);
    void TypeChosen(int row);
    void Scrolled(int top);

private:
    struct GridRow {
        QLabel *number;
        QLineEdit *name;
        QComboBox *type;
        QLineEdit *length;
    };
    DMField &FieldOfRow(int row) { return m_app.FieldTable[m_top + row]; }

    QLineEdit *m_source;
    GridRow m_grid[GridRows];
    QScrollBar *m_scroll;
    int m_top = 0;
    bool m_loaded = false;
};

#endif

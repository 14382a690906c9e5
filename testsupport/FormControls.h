// Finding a window's controls by their objectName, and clicking a button,
// for window tests (they link Qt6::Test).
#ifndef TESTSUPPORT_FORMCONTROLS_H
#define TESTSUPPORT_FORMCONTROLS_H

#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <type_traits>

// The control of that name and class inside form; a test failure when there
// is none. A widget of form's own window comes before one of a dialog that
// form owns, which may use the same names.
template <class T>
T *Control(QWidget *form, const char *name)
{
    T *control = form->findChild<T *>(name);
    if constexpr (std::is_base_of_v<QWidget, T>)
        if (control && control->window() != form->window())
            for (T *own : form->findChildren<T *>(name))
                if (own->window() == form->window())
                    return own;
    EXPECT_NE(control, nullptr) << name;
    return control;
}

inline void Click(QWidget *form, const char *button)
{
    QTest::mouseClick(Control<QPushButton>(form, button), Qt::LeftButton);
}

#endif

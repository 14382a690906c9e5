// Finding a window's controls by their objectName, and clicking a button,
// for window tests (they link Qt6::Test).
#ifndef TESTSUPPORT_FORMCONTROLS_H
#define TESTSUPPORT_FORMCONTROLS_H

#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// The control of that name and class inside form; a test failure when there
// is none. A control of form's own window comes before one of a dialog that
// form owns, which may use the same names.
template <class T>
T *Control(QWidget *form, const char *name)
{
    const QList<T *> controls = form->findChildren<T *>(name);
    for (T *control : controls)
        if (control->window() == form->window())
            return control;
    EXPECT_FALSE(controls.isEmpty()) << name;
    return controls.isEmpty() ? nullptr : controls.front();
}

inline void Click(QWidget *form, const char *button)
{
    QTest::mouseClick(Control<QPushButton>(form, button), Qt::LeftButton);
}

#endif

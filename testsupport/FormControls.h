// Finding a window's controls by their objectName, and clicking a button,
// for window tests (they link Qt6::Test).
#ifndef TESTSUPPORT_FORMCONTROLS_H
#define TESTSUPPORT_FORMCONTROLS_H

#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// The control of that name and class inside form; a test failure when there is none.
template <class T>
T *Control(QWidget *form, const char *name)
{
    T *control = form->findChild<T *>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
}

inline void Click(QWidget *form, const char *button)
{
    QTest::mouseClick(Control<QPushButton>(form, button), Qt::LeftButton);
}

#endif

// The SDK dialog tools know most of their controls by a number; such a
// control is named "id<number>", which is how tests find it.
#ifndef SDK_COMMON_NUMBEREDCONTROL_H
#define SDK_COMMON_NUMBEREDCONTROL_H

#include <QString>
#include <QWidget>

// A new control of owner named id<id>, with text when the control has one.
template <class Control>
Control *NumberedControl(QWidget *owner, int id, const QString &text = {})
{
    auto *control = new Control(owner);
    control->setObjectName(QStringLiteral("id%1").arg(id));
    if constexpr (requires { control->setText(text); })
        control->setText(text);
    return control;
}

#endif

// The contract between the desktop's main window and a module frame. Each of
// the six modules (notes, schedule, expenses, to-dos, e-mail, addresses) has
// one frame, a TModuleFrame subclass that the main window creates once and
// then drives through the frame's actions, always on the user-interface
// thread:
//
//   entering the module   ModuleFolder and UserFolder are set, then the
//                         set-up action (SetNote ...) runs, then the start
//                         action (NoteStart ...);
//   leaving the module    the end action (NoteEnd ...) runs, then the frame
//                         is hidden and disabled;
//   reloading the module  leaving, then entering again (after a user switch,
//                         on the users box, after a sync).
//
// So the end action must leave the frame ready for another set-up and start,
// possibly with another ModuleFolder, and set-up and start must not rely on
// an end having run before. The main window ends only a frame it entered. A
// frame makes its own module folder when it needs it (the main window makes
// the schedule's). The frame owns its databases' short uses: nothing stays
// open between two user actions.
//
// The record actions New, Edit and Delete start disabled; the frame enables
// and disables them, and the main window's tool buttons, Edit menu items and
// the Insert and Delete keys follow their states and trigger them. A frame
// holds a PIMModifyLock (PIMModifyLock.h) around each record change and each
// editor dialog.
//
// A module's frame overrides SetUpExecute, StartExecute and EndExecute (the
// handlers of its SetX, XStart and XEnd actions) and the record handlers it
// offers, and is plugged into the main window's table of frames
// (Pim/Main/ModuleFrames.cpp).
#ifndef PIM_FRAME_MODULEFRAME_H
#define PIM_FRAME_MODULEFRAME_H

#include "Pim/Data/PIMFiles.h"

#include <QString>
#include <QWidget>
#include <filesystem>
#include <string_view>

class QAction;

// An action of a frame, owned by owner and named as the module names it.
QAction *NewFrameAction(QObject *owner, const char *name);

// A stored code page 936 text as a window shows it (lossy: bytes the code
// page does not map show as replacement characters).
QString Shown(std::string_view cp936);

class TModuleFrame : public QWidget {
    Q_OBJECT
public:
    // module is one of 1 to 6; it names the frame ("PIMNote" for the
    // notes, as the main window calls it) and its actions ("SetNote",
    // "NoteStart", "NoteEnd").
    explicit TModuleFrame(PIMModule module, QWidget *parent = nullptr);

    PIMModule Module() const { return m_module; }

    // The module's folder in the current user's folder ("<user>/Note" ...),
    // and the user's folder itself (which the expense frame reads too). Both
    // are set by the main window before each set-up, from validated names.
    std::filesystem::path ModuleFolder;
    std::filesystem::path UserFolder;

    // The frame's actions, children of the frame, named as the module names
    // them. The main window triggers them; a frame may trigger its own
    // record actions too (a double click on a row edits it).
    QAction *SetUp;
    QAction *Start;
    QAction *End;
    QAction *New;
    QAction *Edit;
    QAction *Delete;

protected:
    // The handlers of SetUp, Start and End.
    virtual void SetUpExecute() = 0;
    virtual void StartExecute() = 0;
    virtual void EndExecute() = 0;
    // The handlers of the record actions; a frame that offers an action
    // overrides its handler and enables the action.
    virtual void NewExecute() {}
    virtual void EditExecute() {}
    virtual void DeleteExecute() {}

private:
    PIMModule m_module;
};

#endif

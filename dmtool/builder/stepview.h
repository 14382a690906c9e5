// What the wizard's working steps ask and report while they run: the page
// that runs a step answers, or a test.
#ifndef DMTOOL_BUILDER_STEPVIEW_H
#define DMTOOL_BUILDER_STEPVIEW_H

#include "platform/dialogs.h"

class StepView {
public:
    virtual ~StepView() = default;
    // Shows the wizard's message box of text id ("%d" replaced by number)
    // and gives the answer.
    virtual MessageAnswer Message(int id, int number = 0) = 0;
    // The progress bar, 0 to 100.
    virtual void SetProgress(int percent) = 0;
};

#endif

// The message box in which a fatal error reaches the agent before the program ends.
#pragma once

#include <QString>

namespace varnel::app::program {

class QuitSignals;

// Shows `text` (the fatal error's own words) under a German heading in a modal box and returns
// once the agent closed it, or a quit was requested through `quitSignals` (when given). Main
// thread.
void showFatalMessage(const QString& text, QuitSignals* quitSignals = nullptr);

// Whether the Qt platform `platformName` puts the box before a person: not one that draws into
// memory only (tests, runs without a display), where it would wait for good. Any thread.
bool fatalMessageCanBeSeen(const QString& platformName);

}  // namespace varnel::app::program

#pragma once

#include "services/session.h"

#include <memory>

namespace platform {
class Form;
}
class QWidget;

// The session's per-control handler families, wired once per control by the windows.
namespace families {

using WordList = std::unique_ptr<clsAutoComplete> Session::*;

// On focus, while completion is on, the box takes the session word list.
void attachWordList(platform::Form *form, QWidget *box, WordList list);
// On leaving a box that is not empty: the number or e-mail check.
void checkNumberOnLeave(platform::Form *form, QWidget *box);
void checkEmailOnLeave(platform::Form *form, QWidget *box);

} // namespace families

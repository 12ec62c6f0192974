#pragma once
// Shows the message boxes that an account operation asked for, in order,
// through Dialogs.
#include "account/Notice.h"

class QWidget;

void ShowNotices(const Notices& notices, QWidget* owner = nullptr);

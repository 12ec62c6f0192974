#pragma once
// The voice progress window ("任务呼出进度"): the call records of one voice task, the
// task-log window with the voice table (`vlog`, "/voice_service/vlog.asp").
// Partners: Unit13.cpp; widgets/TaskLogWindow, TaskLogFetch (the records from the
// service), account/TaskLog; Unit12 (voice pane) opens it; tests/gui/tst_voice_pane.cpp,
// tests/unit/tst_voice_rules.cpp.
#include "widgets/TaskLogWindow.h"

struct WindowContext;

class TForm13 : public TaskLogWindow {
  Q_OBJECT
 public:
  explicit TForm13(WindowContext& ctx, QWidget* parent = nullptr);
};

#pragma once
// The fax progress window ("发送进度/状态"): the delivery records of one fax task, the
// task-log window with the fax table (`faxlog`, "/faxservice/faxlog.asp").
// Partners: faxlog.cpp; widgets/TaskLogWindow, TaskLogFetch (the records from the
// service), account/TaskLog; fax (fax pane) opens it; tests/gui/tst_mmsfax_panes.cpp.
#include "widgets/TaskLogWindow.h"

struct WindowContext;

class TFAX_log : public TaskLogWindow {
  Q_OBJECT
 public:
  explicit TFAX_log(WindowContext& ctx, QWidget* parent = nullptr);
};

#include "shell/AppContext.h"

#include "contacts/Unit4.h"
#include "contacts/Unit9.h"
#include "services/MMS.h"
#include "services/Unit12.h"
#include "services/Unit13.h"
#include "services/fax.h"
#include "services/faxlog.h"
#include "shell/Unit1.h"
#include "shell/Unit11.h"
#include "shell/Unit2.h"
#include "shell/Unit7.h"
#include "sms/Unit10.h"
#include "sms/Unit3.h"
#include "sms/Unit5.h"
#include "sms/Unit6.h"
#include "sms/Unit8.h"

namespace {
template <typename T>
T* create(AppContext& ctx, std::unique_ptr<T>& holder) {
  holder = std::make_unique<T>(ctx);
  holder->hide();
  return holder.get();
}
}  // namespace

AppContext::AppContext() {
  form1 = create(*this, f1_);
  form2 = create(*this, f2_);
  form3 = create(*this, f3_);
  form5 = create(*this, f5_);
  form6 = create(*this, f6_);
  form7 = create(*this, f7_);
  form4 = create(*this, f4_);
  form8 = create(*this, f8_);
  form9 = create(*this, f9_);
  form10 = create(*this, f10_);
  form11 = create(*this, f11_);
  f_fax = create(*this, fax_);
  FAX_log = create(*this, faxlog_);
  form12 = create(*this, f12_);
  form13 = create(*this, f13_);
  form14 = create(*this, f14_);
}

// The members go in the reverse order of their creation: the panes, which
// may by then be children of the main window's content area, before the main
// window, and the login window last.
AppContext::~AppContext() = default;

QList<QWidget*> AppContext::windows() const {
  return {form1, form2,  form3,  form5, form6,   form7,  form4,  form8,
          form9, form10, form11, f_fax, FAX_log, form12, form13, form14};
}

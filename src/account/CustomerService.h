#pragma once
// The online customer service of the main window: which agents offer it and
// the command line of the web pane program that shows its page.
#include <QString>
#include <QStringList>

namespace CustomerService {

// The customer-service button is shown only for the agent codes "lumex" and
// "sarbe", in any letter case.
bool chatVisible(const QString& agentcode);

// The customer-service page: SiteBaseUrl + "/kf.asp?agentcode=...&uid=...".
// Both values are percent-encoded as GBK like every query the program sends
// (ServiceQuery), so a Chinese account reads as typed at the site and a blank,
// "&" or "#" in them stays inside its own query value.
QString pageUrl(const QString& siteBaseUrl, const QString& agentcode, const QString& uid);

// The seven arguments "webs" is started with: title, two single apostrophes
// (product key name and registry base path), the page URL, width 558,
// height 455 and "0" (fixed size).
QStringList websArguments(const QString& siteBaseUrl, const QString& agentcode, const QString& uid);

}  // namespace CustomerService

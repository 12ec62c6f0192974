#include "account/Session.h"

#include "settings/InstallSettings.h"

Session::Session(QObject* parent)
    : QObject(parent), service_url(InstallSettings::current().soapBaseUrl + QStringLiteral("/Service.asmx")) {}

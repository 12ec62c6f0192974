/*
 * The SOAP endpoint is the installation's SOAP base address with "/Service.asmx" appended, taken
 * when the Session is built.
 */
#include "shell/Session.h"

#include "shell/InstallSettings.h"

Session::Session(QObject* parent)
    : QObject(parent), service_url(InstallSettings::current().soapBaseUrl + QStringLiteral("/Service.asmx")) {}

/*
 * Answers --help and --version without opening a window. Each question builds its own throwaway
 * Parser, which registers only those two options and parses leniently so that the toolkit's
 * options pass through. asksForAnswer only reports whether either option is set. answerCommandLine
 * builds the printed text, and help wins when both options are given.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QDir>

#include "account/UpdateCheck.h"
#include "app/Cli.h"
#include "platform/ProgramTitle.h"

namespace {

// Holds the two options as members because isSet is asked with the same option objects that were
// added to the parser.
struct Parser {
  QCommandLineParser parser;
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help.")};
  QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Displays the version of the program.")};

  explicit Parser(const QStringList& arguments) {
    // "-reverse" or "-platform" are the toolkit's own options, not bundles of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral("%1 短信平台客户端：短信、彩信、语音、传真。\n"
                                                    "%1 messaging client: SMS, MMS, voice messages and faxes.")
                                         .arg(ProgramTitle()));
    parser.addOption(help);
    parser.addOption(version);
    // Unknown options belong to the toolkit; they are not an error here.
    parser.parse(arguments);
  }
};

}  // namespace

bool asksForAnswer(const QStringList& arguments) {
  Parser p(arguments);
  return p.parser.isSet(p.help) || p.parser.isSet(p.version);
}

// exitCode is never changed here, so it stays 0 for both answers; with neither option set,
// answered stays false and text stays empty.
CommandLineAnswer answerCommandLine(const QStringList& arguments, const QString& installDir) {
  Parser p(arguments);
  CommandLineAnswer answer;
  if (p.parser.isSet(p.help)) {
    answer.answered = true;
    answer.text =
        p.parser.helpText() + QStringLiteral("\n安装目录 / Installation directory: ") +
        QDir::toNativeSeparators(installDir) +
        QStringLiteral(
            "\n  install.ini  settings of the installation (service addresses, section [install])"
            "\n  keyword.txt  the list opened by \"了解违规关键字!\" (looked for in the working directory)\n") +
        QStringLiteral(
            "\n命令（在终端上工作，不打开窗口）/ Commands (on the terminal, no window): %1\n"
            "  comVesko <命令> --help 列出其选项 / lists its options; man comVesko\n")
            .arg(Cli::commands().join(QStringLiteral(", "))) +
        Cli::exitCodesText();
  } else if (p.parser.isSet(p.version)) {
    answer.answered = true;
    answer.text = QStringLiteral("comVesko %1\n").arg(LocalVersion());
  }
  return answer;
}

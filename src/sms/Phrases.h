#pragma once
// The phrase library: the lists of table `mbsms` that the phrase pane shows (the newest
// phrases, a category's, the search), storing a new phrase, deleting one, and removing
// the account's phrases of a deleted category. An account sees its own phrases and the
// shared ones of "guest". Every statement binds its values.
#include <QList>
#include <QString>

#include "data/QueryModel.h"

class Database;

namespace Phrases {

inline const QString kShared = QStringLiteral("guest");
inline const QString kColumnTitle = QStringLiteral("短语管理 (双击即可选中)");
constexpr qint64 kNewestRows = 100;
constexpr int kKeywordMaxLength = 20;
// The most characters `msg` holds.
constexpr int kMaxChars = 255;

QList<ListColumn> gridColumns();

// The newest kNewestRows phrases the account sees, newest first.
ListQuery newestList(const QString& account);
// The phrases of category `tid` the account sees (all of them for the root, 0), newest first.
ListQuery categoryList(const QString& account, int tid);
// The phrases the account sees whose text contains `keyword` (trimmed; empty matches all).
ListQuery searchList(const QString& account, const QString& keyword);
// The account's own phrases (no shared ones), in storage order.
ListQuery ownList(const QString& account);

enum class AddOutcome { Stored, Empty, Failed };
// Stores a new phrase of `account` in category `tid`.
AddOutcome add(Database& db, const QString& account, int tid, const QString& text, QString* error = nullptr);
// The text of phrase `id`; empty when there is none.
QString text(Database& db, qint64 id);
// Deletes phrase `id` if the account sees it.
bool remove(Database& db, const QString& account, qint64 id, QString* error = nullptr);
// Deletes the account's own phrases of category `tid` (shared ones stay).
bool removeCategory(Database& db, const QString& account, int tid, QString* error = nullptr);

// The add dialog's messages.
inline const QString kEmptyText = QStringLiteral("内容不能为空！字数在 200个字符以内！");
inline const QString kTooLong = QStringLiteral("字数在 200个字符以内！");
inline const QString kMoveQuestion = QStringLiteral("您确认要移动目录吗？");
inline const QString kCaption = QStringLiteral("提示");
inline const QString kNewCategory = QStringLiteral("未命名分类");
inline const QString kRootCaption = QStringLiteral("我的目录");

}  // namespace Phrases

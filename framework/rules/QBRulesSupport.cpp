/*
 * Holds the shared helpers that rule records use while rows are loaded, decoded and formatted.
 * Recursive loading is tracked per thread and per manager: each LoadingChain object pushes its
 * row's ID for as long as it lives, and mayLoadChild tests a candidate child against that list
 * before it is loaded. The predicate comparison is registered through a static initializer at the
 * bottom, so it needs no explicit call.
 */
#include "rules/QBRulesSupport.h"

#include <QColor>
#include <QHash>
#include <QStringList>

#include "platform/QBPredicate.h"
#include "rules/QBAbstractRule.h"
#include "rules/QBAction.h"
#include "rules/QBCondition.h"
#include "rules/QBParameter.h"

namespace QBRulesSupport {

namespace {
// Per thread: a manager may be loaded on a background thread.
thread_local QHash<const QBDatabaseManager*, QStringList> chains;
} // namespace



LoadingChain::LoadingChain(QBDatabaseManager* manager, const QString& ID)
    : manager_(manager)
{
    chains[manager_].append(ID);
}

// The last ID is removed without checking whose it is, so chains of one manager must end in the
// reverse order of their creation, as nested local variables do.
LoadingChain::~LoadingChain()
{
    auto found = chains.find(manager_);
    if (found == chains.end())
        return;
    found->removeLast();
    // Dropping the empty list keeps finished managers from piling up as keys.
    if (found->isEmpty())
        chains.erase(found);
}

bool LoadingChain::mayLoadChild(QBDatabaseManager* manager, const QString& ID, const char* table)
{
    const auto found = chains.constFind(manager);
    if (found == chains.cend())
        return true;
    if (found->contains(ID)) {
        qCWarning(lcQBRules) << "Skipping a row of" << table << "that is its own ancestor:" << ID;
        return false;
    }
    // With 511 IDs in the chain a child is still accepted as the 512th; with 512 it is refused.
    if (found->size() >= maxDepth) {
        qCWarning(lcQBRules) << "Skipping a row of" << table << "nested deeper than" << maxDepth << "levels:" << ID;
        return false;
    }
    return true;
}

// A "%" at the end or before an unlisted specifier is copied as it stands, and a missing argument
// gives an empty text. For example "%d of %@%%" with the single argument "3" becomes "3 of %".
QString fillFormat(const QString& format, const QStringList& arguments)
{
    QString result;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%' || i + 1 >= format.size()) {
            result += c;
            continue;
        }
        const QStringView rest = QStringView(format).mid(i + 1);
        qsizetype length = 0;
        if (rest.startsWith(u'%')) {
            result += u'%';
            ++i;
            continue;
        }
        for (QStringView specifier : {u"@", u"ld", u"lu", u"d", u"i"}) {
            if (rest.startsWith(specifier)) {
                length = specifier.size();
                break;
            }
        }
        if (length == 0) {
            result += c;
            continue;
        }
        result += arguments.value(next++);
        // Skips the specifier only; the loop's own increment steps over the "%".
        i += length;
    }
    return result;
}

QList<const QBClass*> archiveClasses()
{
    QList<const QBClass*> classes;
    for (const QBStoredClass* cls : QBStoredClass::registeredClasses(QBStoredClassFlag::Archivable)) {
        for (const QBClass* base : {&QBParameter::staticClass(), &QBCondition::staticClass(),
                                    &QBAbstractRule::staticClass(), &QBAction::staticClass()}) {
            if (cls->isSubclassOf(*base)) {
                classes.append(cls);
                // One matching base is enough; going on could list a class twice.
                break;
            }
        }
    }
    return classes;
}

void registerClasses()
{
    static const bool registered = [] {
        // The colour condition compares by this selector.
        QBPredicate::registerCustomComparison(QStringLiteral("isEqualToColor:"),
                                              [](const QVariant& left, const QVariant& right) {
                                                  // Two missing values count as equal, while a colour
                                                  // never equals a missing value or one that is no
                                                  // colour.
                                                  if (!left.canConvert<QColor>() || !right.canConvert<QColor>())
                                                      return !left.isValid() && !right.isValid();
                                                  return left.value<QColor>() == right.value<QColor>();
                                              });
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {
// The comparisons are known as soon as the library is loaded.
const bool classesRegistered = (registerClasses(), true);
} // namespace

} // namespace QBRulesSupport

/*
 * Lists the accounts as checkboxes inside an alert and turns the ticked boxes back into accounts
 * through the list position stored on each box.
 */
#include "bank/screens/ZVLinxoAccountsChoice.h"

#include "bank/ZVLinxoAccountInfo.h"
#include "controls/QBAlert.h"
#include "platform/QBLocalizedString.h"

#include <QCheckBox>
#include <QVBoxLayout>

void ZVLinxoAccountsChoice::show(QWidget* window, const ZVLinxoAccountInfoList& accounts, Answer answer)
{
    auto* boxes = new QWidget;
    boxes->setObjectName(ObjectName);
    auto* column = new QVBoxLayout(boxes);
    column->setContentsMargins(0, 3, 0, 3);
    for (qsizetype index = 0; index < accounts.size(); ++index) {
        auto* box = new QCheckBox(accounts.at(index)->name());
        // The box carries its position in accounts, not the account, so the list read in the
        // closure must keep this order.
        box->setProperty("qbTag", qint64(index));
        // Earlier choices are not ticked: the user says again what to download.
        box->setChecked(false);
        column->addWidget(box);
    }
    boxes->adjustSize();
    auto* alert = new QBAlert(QBLocalizedString(QStringLiteral("LoginSuccessful")),
                              QBLocalizedString(QStringLiteral("ChooseAccountsToDownload")),
                              QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, window);
    alert->setAccessoryView(boxes, MaximumHeight);
    // The list and the callback are captured by value, so they stay valid after show returns.
    alert->showInWindow(window, [boxes, accounts, answer](QBAlert* shown, qint64 index) {
        shown->deleteLater();
        // Index 0 is OK, the first entry of the button list.
        if (index != 0)
            return;
        ZVLinxoAccountInfoList chosen;
        // With three accounts and the first and last ticked, tags 0 and 2 pick accounts.at(0) and
        // accounts.at(2).
        for (QCheckBox* box : boxes->findChildren<QCheckBox*>())
            if (box->isChecked())
                chosen.append(accounts.at(box->property("qbTag").toLongLong()));
        answer(chosen);
    });
}

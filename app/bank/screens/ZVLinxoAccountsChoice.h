#pragma once

#include "bank/ZVLinxoImportSupport.h"

#include <functional>

class QWidget;

// The sheet in which the user ticks the aggregated accounts to download: one unchecked box
// per account, in the order listed, under "LoginSuccessful" with OK and Cancel. Only OK
// answers, with the ticked accounts in list order (none ticked gives an empty list).
class ZVLinxoAccountsChoice {
public:
    static constexpr double MaximumHeight = 600;
    inline static const QString ObjectName = QStringLiteral("accountsChoice");

    using Answer = std::function<void(const ZVLinxoAccountInfoList& chosen)>;
    static void show(QWidget* window, const ZVLinxoAccountInfoList& accounts, Answer answer);
};

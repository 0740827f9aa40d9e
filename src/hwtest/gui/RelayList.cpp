/*
 * Builds the pieces both relay dialogs share: a two-item list whose index stands for a relay's
 * state, a way to show a state without firing the list's signals, and a row of two buttons that
 * each run their action and then a refresh.
 */
#include "hwtest/gui/RelayList.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

#include "hwtest/RelayTest.h"

QComboBox* MakeRelayList(const QString& name, QWidget* parent)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    // The item order is what ShowRelayState relies on: index 0 means inactive and index 1 means
    // activated.
    list->addItem(QString::fromUtf8(kRelayInactiveText));
    list->addItem(QString::fromUtf8(kRelayActivatedText));
    return list;
}

void ShowRelayState(QComboBox* list, bool activated)
{
    // The blocker holds back the list's signals until it leaves scope, so a state read from the
    // board does not reach handlers that react to a user's choice.
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(activated ? 1 : 0);
}

RelayAllButtons MakeRelayAllButtons(QWidget* parent, const std::function<void()>& deactivateAll,
                                    const std::function<void()>& activateAll, const std::function<void()>& refresh)
{
    RelayAllButtons b{new QPushButton(QStringLiteral("Deactivate All"), parent),
                      new QPushButton(QStringLiteral("Activate All"), parent), new QHBoxLayout};
    // The structured binding copies each pair and the lambda captures the action and refresh by
    // value, so the caller's functions need not outlive this call.
    for (auto [button, action] : {std::pair{b.deactivateAll, deactivateAll}, std::pair{b.activateAll, activateAll}}) {
        // An auto-default button becomes the default while it has focus, and Enter would then
        // press it.
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, parent, [action, refresh] {
            action();
            refresh();
        });
        b.row->addWidget(button);
    }
    return b;
}

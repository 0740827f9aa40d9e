#include "hwtest/gui/RelayList.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "hwtest/RelayTest.h"

QComboBox* MakeRelayList(const QString& name, QWidget* parent)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->addItem(QString::fromUtf8(kRelayInactiveText));
    list->addItem(QString::fromUtf8(kRelayActivatedText));
    return list;
}

void ShowRelayState(QComboBox* list, bool activated)
{
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(activated ? 1 : 0);
}

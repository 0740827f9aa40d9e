/*
 * Gives each registered row a QAction, keeping the rows in order in a deque and the actions in a
 * hash by id. A triggered action emits Triggered with its id for the frame, which then calls Run.
 * Update reapplies every row's rules to its action from one snapshot.
 */
#include "widgets/CommandTable.h"

#include <QAction>
#include <QIcon>

#include "links/HardwarePoller.h"

namespace {

QString ToolTip(const CommandInfo& c)
{
    // '&' marks a Qt mnemonic in the action text and is removed for the tooltip title.
    QString title = QString::fromUtf8(c.text).remove('&');
    QString body = c.Available() ? QString::fromUtf8(c.description) : QString::fromUtf8(CCommandTable::kNotAvailable);
    // The tooltip is rich text, so both parts are HTML-escaped; white-space:pre keeps the title on
    // one line.
    return QStringLiteral("<p style='white-space:pre'><b>%1</b></p><p>%2</p>").arg(title.toHtmlEscaped(), body.toHtmlEscaped());
}

// A row with no enabling rule is always allowed.
bool Allows(CommandRule enabled, const CommandState& state) { return !enabled || enabled(state); }

} // namespace

CDevice& CommandContext::Device() const { return poller->Device(); }

CCommandTable::CCommandTable(QObject* parent) : QObject(parent) {}

void CCommandTable::Add(CommandInfo c)
{
    // qFatal stops the program, so a duplicate id never reaches the hash or the rows.
    if (m_actions.contains(c.id))
        qFatal("Command %d is registered twice", c.id);
    auto* action = new QAction(CIconFactory::Icon(c.icon), QString::fromUtf8(c.text), this);
    action->setIconText(QString::fromUtf8(c.label));
    action->setData(c.id);
    action->setToolTip(ToolTip(c));
    action->setStatusTip(c.Available() ? QString::fromUtf8(c.description) : QString::fromUtf8(kNotAvailable));
    action->setCheckable(c.checked != nullptr);
    // Only availability is applied here; the row's rule takes effect at the first Update.
    action->setEnabled(c.Available());
    const int id = c.id;
    // The id is captured by value because `c` is moved into m_rows below.
    connect(action, &QAction::triggered, this, [this, id] { emit Triggered(id); });
    m_actions.insert(id, action);
    m_rows.push_back(std::move(c));
}

const CommandInfo* CCommandTable::Info(int id) const
{
    // Linear search in registration order; returns the first row with the id.
    for (const CommandInfo& c : m_rows)
        if (c.id == id)
            return &c;
    return nullptr;
}

QList<int> CCommandTable::Ids() const
{
    QList<int> ids;
    for (const CommandInfo& c : m_rows)
        ids.append(c.id);
    return ids;
}

bool CCommandTable::Enabled(int id, const CommandState& state) const
{
    const CommandInfo* c = Info(id);
    return c && Allows(c->enabled, state);
}

bool CCommandTable::Checked(int id, const CommandState& state) const
{
    const CommandInfo* c = Info(id);
    return c && c->checked && c->checked(state);
}

void CCommandTable::Update(const CommandState& state)
{
    for (const CommandInfo& c : m_rows) {
        // Every row has an action, since Add inserts both together.
        QAction* action = m_actions.value(c.id);
        // A row with neither a handler nor a control stays disabled whatever its rule says.
        action->setEnabled(c.Available() && Allows(c.enabled, state));
        if (c.checked)
            action->setChecked(c.checked(state));
    }
}

bool CCommandTable::Run(int id, const CommandState& state, const CommandContext& context) const
{
    const CommandInfo* c = Info(id);
    // A control row without a handler does not run here; it acts through its own signals.
    if (!c || !c->run || !Allows(c->enabled, state))
        return false;
    c->run(context);
    return true;
}

#pragma once
// A card's serial boot loader as one of the hardware poller's connections (its serial
// boot-loader mode): the poller drives the process's worker through the IConnection calls; the
// main frame runs the process's operations. The connection owns the process.
#include "firmware/SerialBootProcess.h"
#include "links/Connection.h"

class CSerialBootConnection final : public IConnection {
public:
    explicit CSerialBootConnection(INotifySink* notify) : m_process(notify) {}

    CSerialBootProcess& Process() { return m_process; }

    void SetTarget(const std::string& name, const std::string& node) override { m_process.SetTarget(name, node); }
    void Start() override { m_process.Start(); }
    void Stop() override { m_process.Stop(); }
    void Reset() override { m_process.Reset(); }
    void Restart() override { m_process.Restart(); }
    int32_t State() const override { return m_process.State(); }
    std::string FailureText() const override { return m_process.FailureText(); }

private:
    CSerialBootProcess m_process;
};

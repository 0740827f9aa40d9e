#pragma once
// The main board's DFU boot loader as one of the hardware poller's connections (its DFU mode):
// the poller starts, stops and recovers the DFU process's worker through the IConnection calls
// and reads its state; the main frame runs the process's operations. The connection owns the
// process and the transport the process talks through.
#include <memory>

#include "firmware/DfuProcess.h"
#include "links/Connection.h"

class CDfuConnection final : public IConnection {
public:
    CDfuConnection(INotifySink& notify, std::unique_ptr<IDfuTransport> transport, DfuTiming timing = {})
        : m_transport(std::move(transport)), m_process(notify, *m_transport, timing)
    {
    }

    CDfuProcess& Process() { return m_process; }

    void SetTarget(const std::string&, const std::string& node) override { m_process.SetDevicePath(node); }
    void Start() override { m_process.Start(); }
    void Stop() override { m_process.Stop(); }
    // The DFU process has no lighter recovery than a fresh worker, which opens the device again.
    void Reset() override { Restart(); }
    void Restart() override
    {
        m_process.Stop();
        m_process.Start();
    }
    int32_t State() const override { return static_cast<int32_t>(m_process.Status()); }
    std::string FailureText() const override { return m_process.StatusText(); }

private:
    std::unique_ptr<IDfuTransport> m_transport;
    CDfuProcess m_process;
};

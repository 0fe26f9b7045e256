#pragma once
// The star atlas' way to the online catalogue: one background request at a time for the area
// that the online provider has not got, and the reply text that the provider then reads.
#include <functional>
#include <string>

class TCatalogDownload {
public:
    virtual ~TCatalogDownload() = default;
    // The request of the online catalogue for an area (degrees) down to the magnitude.
    virtual std::string QueryUrl(bool blue, double maxMagnitude, double dec, double ra) const = 0;
    // Ignored while a request runs; done runs on the user-interface thread once the result is in.
    virtual void Get(const std::string& url, std::function<void()> done) = 0;
    // True when the result is empty or begins with "ERROR".
    virtual bool IsError() const = 0;
    // Asks a running request to stop.
    virtual void Cancel() = 0;
    virtual std::string Result() const = 0;
};

// The last reply, waiting to be parsed by the online provider.
std::string& OnlineCatalogReply();

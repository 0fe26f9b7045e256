#pragma once
// An INDI camera on the scripted loopback INDI server, for the tests of the INDI camera driver:
// a chip (by default 512 x 512) that connects, takes its binning and frame, and answers each exposure with
// the frame SetFrame makes (by default a whole FITS of the binned frame asked for, pixel
// (x, y) = 100 y + x + the count of exposures).
#include "tests/views/platform/IndiPeer.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class TIndiCamera {
public:
    static constexpr const char* kDevice = "Peer CCD";
    static constexpr int kSide = 512;

    using TFrame = std::function<std::string(int width, int height)>;
    TIndiPeer peer;
    std::atomic<int> exposures{0};

    // The BLOB vector of each exposure of width x height from now on; called on the peer's thread.
    void SetFrame(TFrame frame) {
        std::lock_guard lock(mutex_);
        frame_ = std::move(frame);
    }
    // The frame as a camera sends it, its base64 in lines as servers break it; built in place, as
    // the long series sends 16 MB frames.
    static std::string WholeFrame(int width, int height, int offset) {
        const QByteArray fits = Fits(width, height, offset);
        const QByteArray base64 = fits.toBase64();
        std::string xml = "<setBLOBVector device=\"" + std::string(kDevice) +
                          "\" name=\"CCD1\" state=\"Ok\" timeout=\"60\">\n  <oneBLOB name=\"CCD1\" size=\"" +
                          std::to_string(fits.size()) + "\" format=\".fits\" len=\"" + std::to_string(base64.size()) + "\">\n";
        xml.reserve(xml.size() + static_cast<size_t>(base64.size() + base64.size() / 72) + 64);
        for (qsizetype at = 0; at < base64.size(); at += 72) {
            xml.append(base64.constData() + at, static_cast<size_t>(std::min<qsizetype>(72, base64.size() - at)));
            xml += '\n';
        }
        return xml + "  </oneBLOB>\n</setBLOBVector>\n";
    }

    explicit TIndiCamera(int chipWidth = kSide, int chipHeight = kSide)
        : chipWidth_(chipWidth), chipHeight_(chipHeight), width_(chipWidth), height_(chipHeight) {
        peer.SetHandler([this](const TIndiPeer::TElement& e) { return Answer(e); });
    }
    std::string Id() const { return peer.Id(kDevice); }

    // A FITS file of 16-bit pixels, its header saying width x height (and holding `bytes` of
    // data, -1: all of them).
    static QByteArray Fits(int width, int height, int offset, long long bytes = -1) {
        QByteArray header;
        const auto card = [&](const std::string& text) { header += QByteArray::fromStdString(text).leftJustified(80, ' '); };
        card("SIMPLE  =                    T");
        card("BITPIX  =                   16");
        card("NAXIS   =                    2");
        card("NAXIS1  = " + std::to_string(width));
        card("NAXIS2  = " + std::to_string(height));
        card("BZERO   =                32768");
        card("END");
        header = header.leftJustified(2880, ' ');
        const long long size = bytes >= 0 ? bytes : 2LL * width * height;
        QByteArray data(static_cast<qsizetype>(bytes >= 0 ? size : (size + 2879) / 2880 * 2880), '\0');
        char* out = data.data();
        for (long long i = 0; i < size / 2; ++i) {
            const int value = static_cast<int>(100 * (i / width) + i % width + offset) - 32768;
            out[2 * i] = static_cast<char>((value >> 8) & 0xFF);
            out[2 * i + 1] = static_cast<char>(value & 0xFF);
        }
        return header + data;
    }

private:
    std::string Number(const std::string& name, const std::string& state, const std::string& members) const {
        return "<setNumberVector device=\"" + std::string(kDevice) + "\" name=\"" + name + "\" state=\"" + state +
               "\">" + members + "</setNumberVector>\n";
    }

    std::string Answer(const TIndiPeer::TElement& e) {
        const std::string name = e.Attribute("name");
        if (e.Tag == "getProperties") return Definitions();
        if (e.Tag == "newSwitchVector" && name == "CONNECTION")
            return "<setSwitchVector device=\"Peer CCD\" name=\"CONNECTION\" state=\"Ok\"><oneSwitch name=\"CONNECT\">On"
                   "</oneSwitch><oneSwitch name=\"DISCONNECT\">Off</oneSwitch></setSwitchVector>\n";
        if (e.Tag == "newSwitchVector") return "<setSwitchVector device=\"Peer CCD\" name=\"" + name + "\" state=\"Ok\"/>\n";
        if (e.Tag != "newNumberVector") return {};
        const auto value = [&](const std::string& member) {
            const size_t at = e.Xml.find("name=\"" + member + "\">");
            return at == std::string::npos ? 0 : std::atoi(e.Xml.c_str() + at + member.size() + 8);
        };
        if (name == "CCD_BINNING") bin_ = std::max(1, value("HOR_BIN"));
        if (name == "CCD_FRAME") {
            width_ = value("WIDTH");
            height_ = value("HEIGHT");
        }
        if (name != "CCD_EXPOSURE") return Number(name, "Ok", "");
        const int count = ++exposures;
        std::string image;
        {
            std::lock_guard lock(mutex_);
            image = frame_ ? frame_(width_ / bin_, height_ / bin_) : WholeFrame(width_ / bin_, height_ / bin_, count);
        }
        // As the simulators: the frame first, on every line (the driver takes it on a line of its
        // own), then the exposure's end.
        image += Number(name, "Ok", "<oneNumber name=\"CCD_EXPOSURE_VALUE\">0</oneNumber>");
        peer.Send(image);
        return Number(name, "Busy", "<oneNumber name=\"CCD_EXPOSURE_VALUE\">0</oneNumber>");
    }

    std::string Definitions() const {
        const std::string d = "device=\"Peer CCD\"";
        const auto numbers = [&](const std::string& name, const std::string& members) {
            return "<defNumberVector " + d + " name=\"" + name + "\" state=\"Idle\" perm=\"rw\">" + members +
                   "</defNumberVector>\n";
        };
        const auto number = [](const std::string& name, int value, int max) {
            return "<defNumber name=\"" + name + "\" min=\"0\" max=\"" + std::to_string(max) + "\">" +
                   std::to_string(value) + "</defNumber>";
        };
        return "<defSwitchVector " + d + " name=\"CONNECTION\" state=\"Ok\" perm=\"rw\" rule=\"OneOfMany\">"
               "<defSwitch name=\"CONNECT\">On</defSwitch><defSwitch name=\"DISCONNECT\">Off</defSwitch></defSwitchVector>\n"
               "<defTextVector " + d + " name=\"DRIVER_INFO\" perm=\"ro\" state=\"Idle\">"
               "<defText name=\"DRIVER_INTERFACE\">2</defText></defTextVector>\n" +
               numbers("CCD_INFO", number("CCD_MAX_X", chipWidth_, chipWidth_) + number("CCD_MAX_Y", chipHeight_, chipHeight_) +
                                       number("CCD_PIXEL_SIZE", 5, 100) + number("CCD_BITSPERPIXEL", 16, 16)) +
               numbers("CCD_EXPOSURE", number("CCD_EXPOSURE_VALUE", 0, 3600)) +
               numbers("CCD_BINNING", number("HOR_BIN", 1, 4) + number("VER_BIN", 1, 4)) +
               numbers("CCD_FRAME", number("X", 0, chipWidth_) + number("Y", 0, chipHeight_) +
                                        number("WIDTH", chipWidth_, chipWidth_) + number("HEIGHT", chipHeight_, chipHeight_)) +
               "<defBLOBVector " + d + " name=\"CCD1\" state=\"Idle\" perm=\"ro\"><defBLOB name=\"CCD1\"/></defBLOBVector>\n";
    }

    const int chipWidth_, chipHeight_;
    std::mutex mutex_;
    TFrame frame_;
    // The peer thread's own.
    int bin_ = 1, width_, height_;
};

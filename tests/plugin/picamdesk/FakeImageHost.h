#pragma once
// A host callback with image windows for the panel's tests: images made by the plug-in or a test,
// their float planes and headers, the active one, and a journal of the display requests.
#include "core/PluginAbi.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

struct TFakeImage {
    int width = 0, height = 0;
    bool colour = false;
    bool floatBuffer = true;
    std::vector<float> planes[3];
    std::string header = "SIMPLE  =                    T";
    int zoom = 0;
    // A rectangle selection (x1 < 0: none) and the marked points.
    int x1 = -1, y1 = 0, x2 = 0, y2 = 0;
    std::vector<std::pair<int32_t, int32_t>> marks;
    std::string fileName;
};

struct TFakeImageHost {
    static inline std::map<intptr_t, TFakeImage> images;
    static inline intptr_t active = 0, nextReference = 1;
    static inline int nextZoom = 0;
    static inline intptr_t saveAnswer = 1;
    static inline intptr_t version = PLUGIN_HOST_VERSION;
    static inline std::vector<std::string> journal;
    static inline std::vector<std::string> savedHeaders; // each saved image's header, in order
    static inline std::string answer; // keeps the answered header text alive

    static void Reset() {
        images.clear();
        active = 0;
        nextReference = 1;
        nextZoom = 0;
        saveAnswer = 1;
        version = PLUGIN_HOST_VERSION;
        journal.clear();
        savedHeaders.clear();
    }
    static intptr_t Add(int width, int height, bool colour, float value = 0) {
        TFakeImage image;
        image.width = width;
        image.height = height;
        image.colour = colour;
        for (int p = 0; p < (colour ? 3 : 1); ++p) image.planes[p].assign(static_cast<size_t>(width) * height, value);
        images[nextReference] = image;
        active = nextReference;
        return nextReference++;
    }
    static TFakeImage& Active() { return images.at(active); }

    static intptr_t Callback(int32_t code, intptr_t p1, intptr_t p2, intptr_t p3, intptr_t) {
        switch (code) {
        case HOST_FIND_IMAGE: return p1 == HOST_FIND_ACTIVE ? active : 0;
        case HOST_NEW_IMAGE: {
            const intptr_t made = Add(static_cast<int>(p1), static_cast<int>(p2), p3 != 0);
            images[made].zoom = nextZoom;
            journal.push_back("new " + std::to_string(p1) + " " + std::to_string(p2));
            return made;
        }
        case HOST_SET_NEXT_ZOOM: nextZoom = static_cast<int>(p1); return 1;
        case HOST_VERSION: return version;
        default: break;
        }
        auto found = images.find(p1);
        if (found == images.end()) return 0;
        TFakeImage& image = found->second;
        switch (code) {
        case HOST_PIXEL_BUFFER: {
            if (!image.floatBuffer) return 1;
            const int plane = image.colour && (p3 == 2 || p3 == 3) ? static_cast<int>(p3) - 1 : 0;
            float* data = image.planes[plane].data();
            std::memcpy(reinterpret_cast<void*>(p2), &data, sizeof data);
            return 2;
        }
        case HOST_IMAGE_SIZE:
            *reinterpret_cast<int32_t*>(p2) = image.width;
            *reinterpret_cast<int32_t*>(p3) = image.height;
            return 1;
        case HOST_GET_HEADER: answer = image.header; return reinterpret_cast<intptr_t>(answer.c_str());
        case HOST_SET_HEADER: image.header = reinterpret_cast<const char*>(p2); return 1;
        case HOST_SET_RANGE: journal.push_back("range " + std::to_string(p2) + " " + std::to_string(p3)); return 1;
        case HOST_SET_TRANSFER: journal.push_back("transfer " + std::to_string(p2)); return 1;
        case HOST_REFRESH: journal.push_back("refresh " + std::to_string(p2) + " " + std::to_string(p3)); return 1;
        case HOST_SAVE_IMAGE:
            journal.push_back(std::string("save ") + reinterpret_cast<const char*>(p2));
            savedHeaders.push_back(image.header);
            return saveAnswer;
        case HOST_SET_MODIFIED: journal.push_back("modified " + std::to_string(p2)); return 1;
        case HOST_STORE_UNDO: journal.push_back("undo"); return 1;
        case HOST_SET_FILE_NAME: image.fileName = reinterpret_cast<const char*>(p2); return 1;
        case HOST_EXPAND_16BIT: {
            if (p2 != HOST_EXPAND_16BIT_MAGIC) return 1;
            std::vector<float>& plane = image.planes[0];
            std::vector<uint16_t> raw(plane.size());
            std::memcpy(raw.data(), plane.data(), raw.size() * sizeof(uint16_t));
            for (size_t i = 0; i < raw.size(); ++i) plane[i] = raw[i];
            journal.push_back("expand");
            return 1;
        }
        case HOST_GET_FILE_NAME: answer = image.fileName; return reinterpret_cast<intptr_t>(answer.c_str());
        case HOST_SELECTION_ORIGIN: {
            auto* x = reinterpret_cast<int32_t*>(p2);
            auto* y = reinterpret_cast<int32_t*>(p3);
            if (image.x1 >= 0) {
                *x = image.x1;
                *y = image.y1;
            } else if (!image.marks.empty()) {
                *x = image.marks[0].first;
                *y = image.marks[0].second;
            } else {
                return 0;
            }
            return 1;
        }
        case HOST_SELECTION_QUERY: {
            auto* x = reinterpret_cast<int32_t*>(p2);
            auto* y = reinterpret_cast<int32_t*>(p3);
            if (image.x1 >= 0) {
                *x = image.x2;
                *y = image.y2;
                return 1;
            }
            if (*x != HOST_QUERY_MARKS) return 0;
            if (*y == HOST_QUERY_MARKS) {
                *x = static_cast<int32_t>(image.marks.size());
                return 1;
            }
            if (*y < 0 || *y >= static_cast<int32_t>(image.marks.size())) return 0;
            const auto mark = image.marks[static_cast<size_t>(*y)];
            *x = mark.first;
            *y = mark.second;
            return 1;
        }
        default: return 0;
        }
    }
};

/*
 * Turns console commands into ScreenshotCommand entries on the renderer's command list; no pixel
 * is read and no file written here. A command with a name puts it into the file name, and one
 * without takes a name made of the current second and a number. Names handed out are remembered
 * for that second, since a queued shot may not have its file yet.
 */
#include <optional>
#include <set>

#include "common/product.h"
#include "common/real_time.h"
#include "engine/core/command.h"
#include "engine/filesystem/home_path.h"
#include "engine/renderer/scene/command_list.h"
#include "engine/renderer/scene/tr.h"

namespace {

constexpr int MAX_SHOTS_PER_SECOND = 1000;
constexpr size_t MAX_FILE_NAME_LENGTH = 255;

/// The first name of this second that has neither a file nor a screenshot on its way.
std::optional<std::string> TakeFreeName(std::string_view extension) {
    static int64_t second = 0;
    static std::set<std::string> taken;

    gtime_t now;
    // The exchange stores the new second and yields the old one. A name contains its second, so
    // names of an earlier one can be forgotten.
    if (const int64_t time = Com_RealTime(&now); std::exchange(second, time) != time)
        taken.clear();

    for (int number = 0; number < MAX_SHOTS_PER_SECOND; number++) {
        std::string name =
            Str::Format("screenshots/%s_%04d-%02d-%02d_%02d%02d%02d_%03d.%s", PRODUCT_NAME_LOWER, now.tm_year + 1900,
                        now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, number, extension);
        // Two shots in one second: the first takes _000, the second finds that in `taken` even
        // before the file exists, and gets _001.
        if (!FS::HomePath::FileExists(name) && taken.insert(name).second)
            return name;
    }
    return std::nullopt;
}

class ScreenshotCmd final : public Cmd::StaticCmd {
public:
    ScreenshotCmd(std::string_view name, ssFormat_t format, std::string_view extension)
        : StaticCmd(name, Cmd::FLAG_RENDERER, Str::Format("take a screenshot in %s format", extension)),
          format_(format),
          extension_(extension) {}

    void Run(const Cmd::Args& args) const override {
        if (!tr.registered)
            Print("ScreenshotCmd: renderer not initialized");
        else if (args.Argc() > 2)
            PrintUsage(args, "[name]");
        else if (args.Argc() == 2)
            Queue(Str::Format("screenshots/%s-%s.%s", PRODUCT_NAME_LOWER, args.Argv(1), extension_));
        else if (const std::optional<std::string> name = TakeFreeName(extension_))
            Queue(*name);
        else
            Print("ScreenshotCmd: Couldn't create a file");
    }

private:
    void Queue(const std::string& fileName) const {
        R_CommandList().Add(ScreenshotCommand{fileName.substr(0, MAX_FILE_NAME_LENGTH), format_});
    }

    ssFormat_t format_;
    // Views a string literal of the table below, which lives as long as the program.
    std::string_view extension_;
};

const ScreenshotCmd screenshotCommands[] = {
    {"screenshot", ssFormat_t::JPEG, "jpg"},
    {"screenshotTGA", ssFormat_t::TGA, "tga"},
    {"screenshotJPEG", ssFormat_t::JPEG, "jpg"},
    {"screenshotPNG", ssFormat_t::PNG, "png"},
};

} // namespace

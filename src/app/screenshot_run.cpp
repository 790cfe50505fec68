/*
 * Counts drawn frames until the wanted number is reached, asks once for the picture, and passes
 * that picture to a writer callback.
 */
#include "app/screenshot_run.h"

#include <system_error>

namespace telvik {

bool ScreenshotRun::frame_drawn() {
    ++frames_;
    // A wanted count of 0 fires on the first frame.
    if (path_ && frames_ >= wanted_frames_ && !requested_) {
        requested_ = true;
        return true;
    }
    return false;
}

bool ScreenshotRun::write(const RgbaImage &picture, const ImageWriter &writer) const {
    if (!path_)
        return false;
    std::error_code ec;
    if (path_->has_parent_path())
        std::filesystem::create_directories(path_->parent_path(), ec);
    if (writer)
        writer(*path_, picture);
    return true;
}

} // namespace telvik

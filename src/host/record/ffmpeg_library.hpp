// FFmpeg's libraries, loaded when a video is first asked for: retrace links none of them, so it
// starts fast and installs without them, and only MP4, Matroska and WebM need them.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace retrace::host::record {

#define RETRACE_FFMPEG_FUNCTIONS(X)                                                                                    \
    X(av_dict_free)                                                                                                    \
    X(av_dict_set)                                                                                                     \
    X(av_frame_alloc)                                                                                                  \
    X(av_frame_free)                                                                                                   \
    X(av_frame_get_buffer)                                                                                             \
    X(av_frame_make_writable)                                                                                          \
    X(av_log_set_level)                                                                                                \
    X(av_strerror)                                                                                                     \
    X(av_packet_alloc)                                                                                                 \
    X(av_packet_free)                                                                                                  \
    X(av_packet_rescale_ts)                                                                                            \
    X(avcodec_alloc_context3)                                                                                          \
    X(avcodec_find_encoder_by_name)                                                                                    \
    X(avcodec_free_context)                                                                                            \
    X(avcodec_open2)                                                                                                   \
    X(avcodec_parameters_from_context)                                                                                 \
    X(avcodec_receive_packet)                                                                                          \
    X(avcodec_send_frame)                                                                                              \
    X(av_interleaved_write_frame)                                                                                      \
    X(av_write_trailer)                                                                                                \
    X(avformat_alloc_output_context2)                                                                                  \
    X(avformat_free_context)                                                                                           \
    X(avformat_new_stream)                                                                                             \
    X(avformat_write_header)                                                                                           \
    X(avio_closep)                                                                                                     \
    X(avio_open)

struct Ffmpeg {
#define RETRACE_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    RETRACE_FFMPEG_FUNCTIONS(RETRACE_FFMPEG_POINTER)
#undef RETRACE_FFMPEG_POINTER
};

// The Debian packages that hold the libraries this retrace was built against, as apt names
// them ("libavformat59 libavcodec59 libavutil57").
const char* ffmpegPackages();

// The loaded libraries. Throws InputError, naming the packages to install, when they are
// missing (or hidden by RETRACE_HIDE_LIBRARIES=ffmpeg) or too old for a function above.
const Ffmpeg& ffmpeg();

}  // namespace retrace::host::record

/*
 * Builds the GStreamer pipelines that carry a call's media, one for each outgoing or incoming
 * stream. A sending pipeline turns a source element into RTP packets, with a preview branch for
 * video; a receiving one turns pushed RTP back into playback, a loudness figure or RGBA frames.
 * Both find the elements of a textual description by name, hang callbacks on its appsinks and
 * start playing last. The callbacks run on streaming threads and point into the stream object, so
 * the destructors stop the pipeline while the members still exist.
 */
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include "platform/linux/rtc/gst_rtc_streams.h"
#include "platform/linux/rtc/rtc_beauty_filter.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace qv::platform {

namespace {

// Ghost pads are made for the description's unlinked ends (the TRUE), so that a source can be
// linked to the whole bin as to a single element. The caller judges success by the returned bin
// alone.
GstElement* parseBin(const char* description) {
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
    if (error) {
        g_error_free(error);
    }
    return bin;
}

// The search goes into nested bins too, and gives nullptr when this kind of stream has no element
// of that name.
GstElement* byName(GstElement* pipeline, const char* name) {
    return gst_bin_get_by_name(GST_BIN(pipeline), name);  // caller unrefs
}

// A decoded buffer kept mapped for as long as a frame made from it lives.
struct MappedBuffer {
    GstBuffer* buffer = nullptr;
    GstMapInfo map{};
    // Unmaps without asking, so one of these is made only once the mapping has succeeded. The
    // unmapping comes first: it needs the buffer that the unref may free.
    ~MappedBuffer() {
        gst_buffer_unmap(buffer, &map);
        gst_buffer_unref(buffer);
    }
};

// The sample's picture as a frame. Tightly packed rows (what the conversion
// to RGBA gives at any width) are shared with the decoder's buffer, not
// copied: the frame holds the buffer, which goes back to its pool when the
// last view of the picture lets it go. Padded rows are packed into a copy.
RtcVideoFrame frameOf(GstSample* sample) {
    RtcVideoFrame frame;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstStructure* s = gst_caps_get_structure(caps, 0);
    gst_structure_get_int(s, "width", &frame.width);
    gst_structure_get_int(s, "height", &frame.height);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (frame.width <= 0 || frame.height <= 0 || !buffer) return frame;
    const qsizetype row = qsizetype(frame.width) * 4;
    qsizetype stride = row;
    qsizetype offset = 0;
    if (const GstVideoMeta* meta = gst_buffer_get_video_meta(buffer)) {
        stride = meta->stride[0];
        offset = qsizetype(meta->offset[0]);
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return frame;
    auto mapped = std::make_shared<MappedBuffer>();
    // The sample is unreferenced as soon as the callback returns, so a frame that shares the
    // pixels needs its own reference.
    mapped->buffer = gst_buffer_ref(buffer);
    mapped->map = map;
    const auto* data = reinterpret_cast<const char*>(mapped->map.data) + offset;
    // The last row needs only its pixels, not its padding: 320x180 with a stride of 1344 needs
    // 1344 * 179 + 1280 = 241856 bytes. A buffer that is too small gives a frame with its size but
    // no pixels, and mapped lets the buffer go on return.
    if (stride < row || offset + stride * (frame.height - 1) + row > qsizetype(mapped->map.size)) return frame;
    if (stride == row) {
        // fromRawData does not own the memory, so rgba is valid only as long as keep goes along
        // with it.
        frame.rgba = QByteArray::fromRawData(data, row * frame.height);
        frame.keep = std::move(mapped);
    } else {
        frame.rgba = QByteArray(row * frame.height, Qt::Uninitialized);
        for (int y = 0; y < frame.height; ++y) memcpy(frame.rgba.data() + y * row, data + y * stride, size_t(row));
    }
    return frame;
}

// The appsink stores the bare pointer and frees nothing (no destroy notice is given), so the
// callable must outlive the last sample. The constructors therefore attach it to the appsink as
// object data, which deletes it together with the element.
template <typename F>
void onSamples(GstElement* appsink, F* callback) {
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (sample) {
            (*static_cast<F*>(data))(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, callback, nullptr);
}

// Clears the caller's pointer too, so later calls that test it do nothing. The state must reach
// NULL before the unref: GStreamer elements may not be freed while running.
void stopPipeline(GstElement*& pipeline) {
    if (pipeline) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
}

// On the streaming thread, for each camera picture before it is shown and
// encoded: the filter rewrites the buffer in place, made writable first
// since the source may still hold a reference to it.
GstPadProbeReturn beautyProbe(GstPad*, GstPadProbeInfo* info, gpointer self) {
    auto* stream = static_cast<RtcSendStream*>(self);
    const RtcBeautyFilter filter = stream->beautyFilter();
    if (filter.isIdentity()) return GST_PAD_PROBE_OK;
    // Takes over the probe's reference and may return a different buffer, so the result has to go
    // back into the info; otherwise the pad would push one that is already released.
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    int stride = stream->width() * 4;
    if (GstVideoMeta* meta = gst_buffer_get_video_meta(buffer)) stride = meta->stride[0];
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        if (qsizetype(map.size) >= qsizetype(stride) * stream->height()) {
            filter.apply(map.data, stream->width(), stream->height(), stride);
        }
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

}  // namespace

// Without a source, or when the description does not parse, pipeline_ stays null: isRunning() is
// false and setMuted() does nothing.
RtcSendStream::RtcSendStream(Config config) : config_(std::move(config)) {
    if (!config_.source) {
        return;
    }
    QByteArray tail;
    // 20 ms of Opus at 32 kbit/s is about 80 bytes, far below the 1200 byte packet limit. The
    // payload types 111 and 96 must match the caps in RtcReceiveStream. For video, each branch of
    // the tee has a leaky queue, so a slow preview drops old pictures instead of holding up the
    // encoder. A key frame at least every 15 pictures, one second at 15 fps, lets a receiver
    // recover after loss.
    if (config_.kind == Kind::Audio) {
        tail =
            "audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! volume name=mute ! "
            "opusenc bitrate=32000 frame-size=20 ! rtpopuspay pt=111 mtu=1200 ! "
            "appsink name=out sync=false";
    } else {
        // The beauty filter works on RGBA, which the preview wants too; the
        // encoder's branch converts once more.
        tail = QByteArray("videoconvert ! videoscale ! videorate ! video/x-raw,format=RGBA,width=") +
               QByteArray::number(config_.width) + ",height=" + QByteArray::number(config_.height) +
               ",framerate=" + QByteArray::number(config_.fps) +
               "/1 ! "
               "identity name=beauty ! tee name=t "
               "t. ! queue leaky=downstream max-size-buffers=2 ! "
               "appsink name=preview sync=false max-buffers=1 drop=true "
               "t. ! queue leaky=downstream max-size-buffers=4 ! videoconvert ! vp8enc deadline=1 cpu-used=16 "
               "keyframe-max-dist=15 error-resilient=1 threads=1 target-bitrate=" +
               QByteArray::number(config_.bitrateKbps * 1000) +
               " ! rtpvp8pay pt=96 mtu=1200 ! appsink name=out sync=false";
    }
    GstElement* bin = parseBin(tail.constData());
    if (!bin) {
        // The source was taken over but is in no pipeline yet, so it has to be released here.
        gst_object_unref(config_.source);
        return;
    }
    pipeline_ = gst_pipeline_new(nullptr);
    gst_bin_add_many(GST_BIN(pipeline_), config_.source, bin, nullptr);
    gst_element_link(config_.source, bin);
    if (GstElement* out = byName(pipeline_, "out")) {
        auto* cb = new std::function<void(GstSample*)>([this](GstSample* sample) {
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                // The packet's bytes are valid only during the call, since the buffer is unmapped
                // right after.
                config_.onPacket(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
                gst_buffer_unmap(buffer, &map);
            }
        });
        onSamples(out, cb);
        g_object_set_data_full(G_OBJECT(out), "qv-callback", cb,
                               [](gpointer p) { delete static_cast<std::function<void(GstSample*)>*>(p); });
        gst_object_unref(out);
    }
    if (GstElement* beauty = byName(pipeline_, "beauty")) {
        GstPad* pad = gst_element_get_static_pad(beauty, "src");
        // Ahead of the tee, so the preview and the encoder get the same filtered picture.
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &beautyProbe, this, nullptr);
        gst_object_unref(pad);
        gst_object_unref(beauty);
    }
    if (GstElement* preview = byName(pipeline_, "preview")) {
        auto* cb = new std::function<void(GstSample*)>([this](GstSample* sample) {
            if (config_.onPreview) config_.onPreview(frameOf(sample));
        });
        onSamples(preview, cb);
        g_object_set_data_full(G_OBJECT(preview), "qv-callback", cb,
                               [](gpointer p) { delete static_cast<std::function<void(GstSample*)>*>(p); });
        gst_object_unref(preview);
    }
    // Last, so that no sample passes before the callbacks and the probe are in place.
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

RtcSendStream::~RtcSendStream() { stopPipeline(pipeline_); }

// A video pipeline has no element named mute, so the call changes nothing there.
void RtcSendStream::setMuted(bool muted) {
    if (!pipeline_) return;
    if (GstElement* mute = byName(pipeline_, "mute")) {
        g_object_set(mute, "mute", gboolean(muted), nullptr);
        gst_object_unref(mute);
    }
}

// The three values are stored one by one, so a picture being filtered meanwhile may mix old and
// new ones; the next has them all.
void RtcSendStream::setBeauty(int level, int whiteness, int ruddiness) {
    beauty_[0] = level;
    beauty_[1] = whiteness;
    beauty_[2] = ruddiness;
}

RtcReceiveStream::RtcReceiveStream(Config config) : config_(std::move(config)) {
    QByteArray description;
    if (config_.kind == Kind::Audio) {
        description =
            "appsrc name=in is-live=true do-timestamp=true format=time "
            "caps=application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000 ! "
            "rtpjitterbuffer latency=60 drop-on-latency=true ! rtpopusdepay ! opusdec plc=true ! "
            "audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! tee name=t "
            "t. ! queue ! appsink name=level sync=false";
        // The playback branch exists only with a speaker; its closing identity is a named end to
        // which the sink is linked below. The volume sits after the tee, so muting playback leaves
        // the measured level alone.
        if (config_.speaker) {
            description += " t. ! queue ! volume name=playback ! audioconvert ! audioresample ! identity name=speaker";
        }
    } else {
        description =
            "appsrc name=in is-live=true do-timestamp=true format=time "
            "caps=application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000 ! "
            "rtpjitterbuffer latency=60 drop-on-latency=true ! rtpvp8depay ! vp8dec threads=1 ! "
            "videoconvert ! video/x-raw,format=RGBA ! appsink name=frames sync=false max-buffers=2 drop=true";
    }
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.constData(), &error);
    // Any parse error gives up the whole stream, even if a partial pipeline came back. push() and
    // setPlaybackMuted() then do nothing and the level stays 0.
    if (error) {
        g_error_free(error);
        if (pipeline_) gst_object_unref(pipeline_);
        pipeline_ = nullptr;
        if (config_.speaker) gst_object_unref(config_.speaker);
        return;
    }
    appsrc_ = byName(pipeline_, "in");
    if (config_.speaker) {
        GstElement* tail = byName(pipeline_, "speaker");
        gst_bin_add(GST_BIN(pipeline_), config_.speaker);
        gst_element_link(tail, config_.speaker);
        gst_object_unref(tail);
    }
    if (GstElement* level = byName(pipeline_, "level")) {
        auto* cb = new std::function<void(GstSample*)>([this](GstSample* sample) {
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const auto* samples = reinterpret_cast<const qint16*>(map.data);
                const size_t n = map.size / 2;
                double sum = 0;
                for (size_t i = 0; i < n; ++i) sum += double(samples[i]) * samples[i];
                // Samples of a steady 16384 or -16384 give sqrt(16384 * 16384) / 32768 = 0.5; an
                // empty buffer gives 0 instead of dividing by zero.
                level_.store(n ? std::sqrt(sum / double(n)) / 32768.0 : 0.0);
                gst_buffer_unmap(buffer, &map);
            }
        });
        onSamples(level, cb);
        g_object_set_data_full(G_OBJECT(level), "qv-callback", cb,
                               [](gpointer p) { delete static_cast<std::function<void(GstSample*)>*>(p); });
        gst_object_unref(level);
    }
    if (GstElement* frames = byName(pipeline_, "frames")) {
        auto* cb = new std::function<void(GstSample*)>([this](GstSample* sample) {
            if (config_.onFrame) config_.onFrame(frameOf(sample));
        });
        onSamples(frames, cb);
        g_object_set_data_full(G_OBJECT(frames), "qv-callback", cb,
                               [](gpointer p) { delete static_cast<std::function<void(GstSample*)>*>(p); });
        gst_object_unref(frames);
    }
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

RtcReceiveStream::~RtcReceiveStream() {
    if (appsrc_) gst_object_unref(appsrc_);
    stopPipeline(pipeline_);
}

void RtcReceiveStream::push(const char* rtp, qsizetype size) {
    if (!appsrc_) return;
    // Copied, since the engine reuses its receive buffer for the next datagram; the push then
    // takes over the new buffer.
    GstBuffer* buffer = gst_buffer_new_memdup(rtp, gsize(size));
    gst_app_src_push_buffer(GST_APP_SRC(appsrc_), buffer);
}

void RtcReceiveStream::setPlaybackMuted(bool muted) {
    if (!pipeline_) return;
    if (GstElement* v = byName(pipeline_, "playback")) {
        g_object_set(v, "mute", gboolean(muted), nullptr);
        gst_object_unref(v);
    }
}

}  // namespace qv::platform

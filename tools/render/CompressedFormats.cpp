// JUCE's FLAC, Ogg Vorbis and MP3 codecs, switched on for this file alone: the framework is
// built for the plug-in without them, and the renderer is the only program that needs them.
#undef JUCE_USE_FLAC
#define JUCE_USE_FLAC 1
#undef JUCE_USE_OGGVORBIS
#define JUCE_USE_OGGVORBIS 1
#undef JUCE_USE_MP3AUDIOFORMAT
#define JUCE_USE_MP3AUDIOFORMAT 1

#include <juce_audio_formats/juce_audio_formats.h>

#include <juce_audio_formats/codecs/juce_FlacAudioFormat.cpp>
#include <juce_audio_formats/codecs/juce_OggVorbisAudioFormat.cpp>
#include <juce_audio_formats/codecs/juce_MP3AudioFormat.cpp>

#include "CompressedFormats.h"

namespace vt::render
{

// With no default label, a compiler that checks enum switches can point out a format added later
// without a case here; MP3 leaves the switch for the shared return.
juce::String formatName (CompressedFormat format)
{
    switch (format)
    {
        case CompressedFormat::flac: return "FLAC file";
        case CompressedFormat::oggVorbis: return "Ogg Vorbis file";
        case CompressedFormat::mp3: break;
    }
    return "MP3 file";
}

std::unique_ptr<juce::AudioFormatReader> openCompressedReader (CompressedFormat format, std::unique_ptr<juce::InputStream> in)
{
    std::unique_ptr<juce::AudioFormat> codec;
    switch (format)
    {
        case CompressedFormat::flac: codec = std::make_unique<juce::FlacAudioFormat>(); break;
        case CompressedFormat::oggVorbis: codec = std::make_unique<juce::OggVorbisAudioFormat>(); break;
        case CompressedFormat::mp3: codec = std::make_unique<juce::MP3AudioFormat>(); break;
    }
    // The true tells JUCE to delete the stream if opening fails, and on success the reader owns
    // it. That is why `in` can be released here: the caller has no stream left to free on either
    // path.
    std::unique_ptr<juce::AudioFormatReader> reader (codec->createReaderFor (in.release(), true));
    return reader;
}

namespace
{
// Counts by decoding the stream and adding up block sizes, while the samples themselves are
// dropped. Three blocks of 4096 before a cut give 12288, whatever length the header states.
juce::int64 flacFrames (juce::InputStream& in)
{
    using namespace juce::FlacNamespace;
    struct Pass
    {
        // The library's callbacks are plain C functions, so the lambdas capture nothing and reach
        // this state through the context pointer.
        juce::InputStream& in;
        juce::int64 frames = 0;
    } pass { in };

    auto read = [] (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* context) {
        auto& p = *static_cast<Pass*> (context);
        // Capped at 1048576 bytes so that the size fits the int that JUCE's read takes; a smaller
        // read is fine, as the library asks again.
        const auto got = p.in.read (buffer, (int) std::min<size_t> (*bytes, 1 << 20));
        *bytes = (size_t) std::max (got, 0);
        // A failed read (negative) is treated like an empty one: zero bytes and end of stream, so
        // the frames counted so far still stand.
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    };
    auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* context) {
        // The block size is per channel, so a stereo block of 4096 adds 4096 frames, not 8192.
        static_cast<Pass*> (context)->frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    // The library refuses to start without an error callback. This one does nothing, which lets
    // decoding go on after a damaged stretch.
    auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr) return 0;
    FLAC__stream_decoder_set_md5_checking (decoder, false);
    // The null seek, tell, length and end callbacks make this a forward-only pass. If it does not
    // start, the count stays 0, and the decoder is deleted either way.
    if (FLAC__stream_decoder_init_stream (decoder, read, nullptr, nullptr, nullptr, nullptr, write, nullptr, error, &pass)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream (decoder);
    FLAC__stream_decoder_delete (decoder);
    return pass.frames;
}

juce::int64 vorbisFrames (juce::InputStream& in)
{
    using namespace juce::OggVorbisNamespace;
    // The close callback stays null as well, so ov_clear leaves the stream to the caller, who owns
    // it.
    ov_callbacks callbacks {};
    callbacks.read_func = [] (void* buffer, size_t size, size_t count, void* source) -> size_t {
        const auto bytes = (int) std::min<size_t> (size * count, 1 << 20);
        // The library expects whole items, not bytes: 10 bytes read at size 4 are 2 items. The
        // test for size 0 keeps the division defined.
        return size == 0 ? 0 : (size_t) std::max (static_cast<juce::InputStream*> (source)->read (buffer, bytes), 0) / size;
    };
    // Without seeking the library reads front to back, as the count needs.
    OggVorbis_File file {};
    if (ov_open_callbacks (&in, &file, nullptr, 0, callbacks) != 0) return 0;
    juce::int64 frames = 0;
    // Failures are totalled over the stream, not counted in a row; the 64th ends the loop, so a
    // stream that keeps giving errors cannot hold it forever.
    for (int section = 0, failures = 0; failures < 64;)
    {
        float** pcm = nullptr;
        const auto n = ov_read_float (&file, &pcm, 4096, &section);
        if (n == 0) break;
        if (n < 0) ++failures;   // a hole in the data: the decoder goes on after it
        else frames += n;
    }
    ov_clear (&file);
    return frames;
}
}   // namespace

// Rewinds first, so an earlier read does not shorten the count. The stream is left wherever the
// decoder stopped, so set its position before using it again.
juce::int64 decodableFrames (CompressedFormat format, juce::InputStream& in)
{
    in.setPosition (0);
    switch (format)
    {
        case CompressedFormat::flac: return flacFrames (in);
        case CompressedFormat::oggVorbis: return vorbisFrames (in);
        case CompressedFormat::mp3: break;
    }
    return -1;
}

std::unique_ptr<juce::AudioFormatWriter> makeFlacWriter (juce::OutputStream* out, double sampleRate, int channels, int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::FlacAudioFormat().createWriterFor (out, sampleRate, (unsigned int) channels, bitsPerSample, {}, 0));
    return writer;
}

}   // namespace vt::render

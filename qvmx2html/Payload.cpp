#include "Payload.h"

#include "DataBlock.h"
#include "Output.h"
#include "StringHelpers.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

std::int32_t e_flag = 1;
std::int32_t iNoofChunk = 1;
std::uint64_t chunkSize = 20971520;

PayloadSettings PayloadSettings::fromGlobals()
{
    return PayloadSettings{e_flag == 0, iNoofChunk, ::chunkSize};
}

std::uint64_t PayloadSettings::chunkLength(std::uint64_t total) const
{
    const std::uint64_t length = chunkCount > 0 ? total / static_cast<std::uint64_t>(chunkCount) + 1 : chunkSize;
    return length > 0 ? length : total;
}

std::string encodingBlock(const PayloadSettings& settings)
{
    return std::string("<script> var encoding = ") + (settings.base64 ? "0" : "1") + ";</script>";
}

namespace {

// The next piece from the encoder; whatever goes wrong there is on the model's side.
std::size_t nextPiece(DataBlockEncoder& encoder, char* out)
{
    try {
        return encoder.next(out);
    } catch (...) {
        throw ModelError(exceptionText(std::current_exception()));
    }
}

/// Reads and encodes on a thread of its own into a ring of piece buffers, which the caller's
/// thread writes out in order.
class PiecePipeline {
public:
    static constexpr std::size_t kPieces = 4;

    /// With `threaded`, reading and encoding go to a thread of their own (if one can be had).
    PiecePipeline(DataBlockEncoder& encoder, bool threaded) : encoder_(encoder)
    {
        for (Piece& piece : pieces_) {
            piece.text = std::make_unique_for_overwrite<char[]>(encoder.maxPiece());
            if (!threaded)
                break;
        }
        if (threaded) {
            try {
                worker_ = std::thread([this] { fill(); });
            } catch (const std::system_error&) {
                // No second thread: the caller's thread does it all.
            }
        }
    }

    PiecePipeline(const PiecePipeline&) = delete;
    PiecePipeline& operator=(const PiecePipeline&) = delete;

    ~PiecePipeline()
    {
        if (!worker_.joinable())
            return;
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    void writeTo(QV::Template::Output& output)
    {
        if (!worker_.joinable()) {
            Piece& piece = pieces_[0];
            while ((piece.length = nextPiece(encoder_, piece.text.get())) > 0)
                output.write(piece.text.get(), piece.length);
            return;
        }
        for (std::size_t k = 0;; ++k) {
            Piece& piece = pieces_[k % kPieces];
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return filled_ > 0 || finished_; });
                if (error_)
                    throw ModelError(exceptionText(error_));
                if (filled_ == 0)
                    return; // finished, and every piece is written
            }
            output.write(piece.text.get(), piece.length); // a failure ends the pipeline
            {
                const std::lock_guard lock(mutex_);
                --filled_;
            }
            changed_.notify_all();
        }
    }

private:
    struct Piece {
        std::unique_ptr<char[]> text;
        std::size_t length = 0;
    };

    void fill()
    {
        for (std::size_t k = 0;; ++k) {
            Piece& piece = pieces_[k % kPieces];
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return filled_ < kPieces || stop_; });
                if (stop_)
                    return;
            }
            std::size_t length = 0;
            std::exception_ptr error;
            try {
                length = encoder_.next(piece.text.get());
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                piece.length = length;
                if (error || length == 0) {
                    error_ = error;
                    finished_ = true;
                } else {
                    ++filled_;
                }
            }
            changed_.notify_all();
            if (error || length == 0)
                return;
        }
    }

    DataBlockEncoder& encoder_;
    Piece pieces_[kPieces];
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t filled_ = 0; // pieces ready to be written
    bool finished_ = false;  // the worker has nothing more to add
    bool stop_ = false;      // the writer gave up
    std::exception_ptr error_;
    std::thread worker_;
};

} // namespace

void writeDataBlock(ModelSource& model, const PayloadSettings& settings, QV::Template::Output& output)
{
    std::unique_ptr<DataBlockEncoder> encoder;
    std::unique_ptr<PiecePipeline> pipeline;
    try {
        model.rewind();
        encoder = std::make_unique<DataBlockEncoder>(model, settings);
        // A model of one block is done on this thread alone.
        pipeline = std::make_unique<PiecePipeline>(*encoder, model.size() > kModelBlock);
    } catch (...) {
        throw ModelError(exceptionText(std::current_exception()));
    }
    pipeline->writeTo(output);
}

// An in-place complex radix-2 transform with a fixed analysis window, in 32-bit floats. The stream
// equaliser runs it on blocks of stereo frames with the left channel as the real part and the
// right channel as the imaginary part, so one complex transform filters both channels at once.
// The tables are built once by the constructor; nothing here allocates afterwards.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace zuv {

class TFFT {
public:
    // n is a power of two, at least 8 (the engine uses 256). Other sizes throw std::invalid_argument.
    explicit TFFT(int n);

    int Size() const { return n_; }
    // Working arrays that the caller fills, transforms and reads back.
    float* Real() { return real_.data(); }
    float* Imaginary() { return imag_.data(); }
    const float* Real() const { return real_.data(); }
    const float* Imaginary() const { return imag_.data(); }

    // Both arrays multiplied by the window, and by its inverse.
    void Window();
    void Unwindow();
    // direction -1: X[k] = sum x[t] e^(-2 pi i k t / n), unscaled;
    // direction +1: X[k] = (1/n) sum x[t] e^(+2 pi i k t / n).
    // The exact generic form, butterfly by butterfly as the algorithm is written.
    void Transform(int direction);
    // The same butterflies with the same operands in the same order (so the same bits), with the
    // twiddle factors of each span laid out in a row so that four butterflies go at once. The
    // stream equaliser uses this one.
    void TransformFast(int direction);
    // Every value above 32767 becomes 32767; every value not at least -32767 (NaN too) -32767.
    void Clip();
    // Unwindow then Clip, in one pass (the same values).
    void UnwindowAndClip();

    const std::vector<float>& SineTable() const { return sine_; }
    const std::vector<int>& BitReversal() const { return reverse_; }
    const std::vector<float>& WindowTable() const { return window_; }

private:
    void BitReverse();
    void Scale();  // by 1 / n

    int n_;
    std::vector<float> sine_;
    std::vector<int> reverse_;
    std::vector<float> window_, inverseWindow_;
    std::vector<float> real_, imag_;
    std::vector<std::pair<int, int>> swaps_;  // the pairs i < rev[i]
    // Per span s (1, 2, 4, … n/2) at offset s - 1: the cosine, the sine and the negated sine of
    // butterfly j.
    std::vector<float> spanCos_, spanSin_, spanSinNegated_;
};

}  // namespace zuv

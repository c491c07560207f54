// Enciphering and deciphering 100 MB in electronic-codebook mode, against OpenSSL's BF_ecb
// (BF_ecb_encrypt block by block, as its interface goes) with the same 16-byte key.
#include <UT/UT_BlowfishCipher.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#if QUILLON_HAVE_OPENSSL
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#endif

namespace
{
// Has to stay a multiple of Blowfish's 8-byte block: 100,000,000 bytes make 12,500,000 whole
// blocks, and ecb() has no handling for a remainder.
constexpr int64_t theBytes = 100 * 1000 * 1000;
const unsigned char theKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                  0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};

std::vector<unsigned char> plainText()
{
    std::vector<unsigned char> v(theBytes);
    // The low byte of i * 131 repeats every 256 bytes; i >> 9 shifts that pattern by one every 512
    // bytes. Byte 0 is 0, while byte 512 is 1.
    for (int64_t i = 0; i < theBytes; ++i)
        v[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
    return v;
}

void BM_Encrypt_UT(benchmark::State& state)
{
    std::vector<unsigned char> data = plainText();
    // Built before the loop, so the key schedule stays out of the throughput figure;
    // BM_KeySchedule_UT times it separately.
    const UT_BlowfishCipher cipher(theKey, sizeof(theKey));
    for (auto _ : state)
    {
        // Works in place and does not restore the data: each iteration enciphers the previous
        // one's output, with the same number of blocks every time.
        cipher.encryptBuffer(data.data(), data.data(), theBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * theBytes);
}
BENCHMARK(BM_Encrypt_UT)->Unit(benchmark::kMillisecond);

void BM_Decrypt_UT(benchmark::State& state)
{
    // Deciphering starts from the plain pattern rather than from cipher text. Any 8-byte block can
    // be deciphered, so the work is the same.
    std::vector<unsigned char> data = plainText();
    const UT_BlowfishCipher cipher(theKey, sizeof(theKey));
    for (auto _ : state)
    {
        cipher.decryptBuffer(data.data(), data.data(), theBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * theBytes);
}
BENCHMARK(BM_Decrypt_UT)->Unit(benchmark::kMillisecond);

#if QUILLON_HAVE_OPENSSL
// BF_ecb_encrypt takes one 8-byte block per call, hence the step of 8; direction is BF_ENCRYPT or
// BF_DECRYPT.
void ecb(unsigned char* data, const BF_KEY& key, int direction)
{
    for (int64_t at = 0; at < theBytes; at += 8)
        BF_ecb_encrypt(data + at, data + at, &key, direction);
}

void BM_Encrypt_OpenSSL(benchmark::State& state)
{
    std::vector<unsigned char> data = plainText();
    BF_KEY key;
    BF_set_key(&key, sizeof(theKey), theKey);
    for (auto _ : state)
    {
        ecb(data.data(), key, BF_ENCRYPT);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * theBytes);
}
BENCHMARK(BM_Encrypt_OpenSSL)->Unit(benchmark::kMillisecond);

void BM_Decrypt_OpenSSL(benchmark::State& state)
{
    std::vector<unsigned char> data = plainText();
    BF_KEY key;
    BF_set_key(&key, sizeof(theKey), theKey);
    for (auto _ : state)
    {
        ecb(data.data(), key, BF_DECRYPT);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * theBytes);
}
BENCHMARK(BM_Decrypt_OpenSSL)->Unit(benchmark::kMillisecond);
#endif

// The key schedule: 521 encipherments for every new key.
void BM_KeySchedule_UT(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Constructed inside the loop because the constructor is what is measured; handing out the
        // object's address keeps the compiler from dropping it as unused.
        UT_BlowfishCipher cipher(theKey, sizeof(theKey));
        benchmark::DoNotOptimize(&cipher);
    }
}
BENCHMARK(BM_KeySchedule_UT);
} // namespace

BENCHMARK_MAIN();

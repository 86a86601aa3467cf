/*
 * Streams ciphertext through one OpenSSL context that carries the chaining state between calls, so
 * Update must get the bytes in message order and Finish comes once, after the last of them.
 */
#include "net/AesCbcDecryptor.h"

#include <openssl/evp.h>

#include <algorithm>

namespace {

constexpr std::size_t MaxPiece = 1 << 20; // EVP counts in int
constexpr std::size_t BlockSize = 16;

} // namespace

void CipherContextFree::operator()(evp_cipher_ctx_st *context) const
{
    EVP_CIPHER_CTX_free(context);
}

std::unique_ptr<AesCbcDecryptor> AesCbcDecryptor::Create(const Block &key, const Block &iv)
{
    std::unique_ptr<evp_cipher_ctx_st, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) != 1)
        return nullptr;
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<AesCbcDecryptor>(new AesCbcDecryptor(std::move(context)));
}

AesCbcDecryptor::AesCbcDecryptor(std::unique_ptr<evp_cipher_ctx_st, CipherContextFree> context)
    : m_context(std::move(context))
{
}

bool AesCbcDecryptor::Update(const char *data, std::size_t size, std::string &out)
{
    while (size > 0) {
        const std::size_t piece = std::min(size, MaxPiece);
        const std::size_t start = out.size();
        // EVP may write up to a block more than it is given, when bytes held from an earlier call
        // complete one. With out empty, 32 bytes grow it to 48; 16 are written, the last block is
        // held, and out shrinks to 16.
        out.resize(start + piece + BlockSize);
        int written = 0;
        if (EVP_DecryptUpdate(m_context.get(), reinterpret_cast<unsigned char *>(out.data() + start), &written,
                              reinterpret_cast<const unsigned char *>(data), static_cast<int>(piece)) != 1) {
            // Drops only this piece's room; plaintext of earlier pieces stays in out.
            out.resize(start);
            return false;
        }
        out.resize(start + static_cast<std::size_t>(written));
        data += piece;
        size -= piece;
    }
    return true;
}

bool AesCbcDecryptor::Finish(std::string &out)
{
    const std::size_t start = out.size();
    out.resize(start + BlockSize);
    int written = 0;
    const bool ok = EVP_DecryptFinal_ex(m_context.get(), reinterpret_cast<unsigned char *>(out.data() + start), &written) == 1;
    // On failure out returns to its length before the call.
    out.resize(start + (ok ? static_cast<std::size_t>(written) : 0));
    return ok;
}

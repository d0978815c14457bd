// Systematic encoder for the RS(255, 232) code of rs_field.h.
#ifndef FDRECOVER_CODEC_RS_ENCODER_H
#define FDRECOVER_CODEC_RS_ENCODER_H

namespace fd {

// Fills codeword[232..254] (the check symbols) from codeword[0..231] (the
// payload) so that codeword[0..254] is a codeword.
void rs_encode(unsigned char* codeword);

}  // namespace fd

#endif

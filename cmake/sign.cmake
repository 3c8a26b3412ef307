# Signs a Windows program with osslsigncode (Authenticode, SHA-256) and
# verifies the signature; the program is replaced only by a signed copy that
# verifies, and the script fails otherwise.  Run as a script:
#
#   cmake -DOSSLSIGNCODE=PATH -DPROGRAM=FILE -DCERT=FILE -DKEY=KEY
#         [-DPASSWORD_FILE=FILE] [-DCA_FILE=FILE] [-DTIMESTAMP_URL=URL]
#         [-DDESCRIPTION=TEXT] [-DEXTRA_OPTIONS=LIST] -P sign.cmake
#
# CERT: the certificate chain (PEM or DER, the signer's first).  KEY: the
# private key's file, or a PKCS#11 URI with the module named in
# EXTRA_OPTIONS (-pkcs11module ...).  PASSWORD_FILE: a file holding the
# key's pass phrase, so that it appears on no command line.  CA_FILE: the
# certificates the verification trusts (osslsigncode's default is the
# system's bundle).  TIMESTAMP_URL: an RFC 3161 time-stamping service, so
# that the signature stays valid after the certificate expires.
foreach(required OSSLSIGNCODE PROGRAM CERT KEY)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "sign.cmake: ${required} is not set")
  endif()
endforeach()
if(NOT DESCRIPTION)
  get_filename_component(DESCRIPTION "${PROGRAM}" NAME)
endif()

set(signed "${PROGRAM}.signed")
file(REMOVE "${signed}")
set(options -certs "${CERT}" -key "${KEY}" -h sha256 -n "${DESCRIPTION}")
if(PASSWORD_FILE)
  list(APPEND options -readpass "${PASSWORD_FILE}")
endif()
if(TIMESTAMP_URL)
  list(APPEND options -ts "${TIMESTAMP_URL}")
endif()
list(APPEND options ${EXTRA_OPTIONS})
execute_process(COMMAND "${OSSLSIGNCODE}" sign ${options} -in "${PROGRAM}" -out "${signed}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  file(REMOVE "${signed}")
  message(FATAL_ERROR "signing ${PROGRAM} failed:\n${output}")
endif()

set(verify_options)
if(CA_FILE)
  list(APPEND verify_options -CAfile "${CA_FILE}")
endif()
execute_process(COMMAND "${OSSLSIGNCODE}" verify ${verify_options} -in "${signed}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  file(REMOVE "${signed}")
  message(FATAL_ERROR "the signature of ${PROGRAM} does not verify; the program stays unsigned:\n${output}")
endif()
file(RENAME "${signed}" "${PROGRAM}")
message(STATUS "signed and verified ${PROGRAM}")

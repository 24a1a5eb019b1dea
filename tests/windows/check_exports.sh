#!/usr/bin/env bash
# check_exports.sh OBJDUMP DLL
#
# The host finds the plug-in's entry points by their plain names, and some
# hosts by ordinal: the export table of KORVEL.dll must list exactly these
# eight names, undecorated, at ordinals 1 to 8, and nothing else (no C++
# symbols, no unnamed ordinals).
set -euo pipefail
objdump=$1
dll=$2

expected="1 KVL_EFD3A050_0DDB_44a1_B432_A56A1E9FC08A
2 KVL_2E8F8919_8012_402f_84F5_A696F1248BC3
3 KVL_E5ABE356_7B64_4647_9955_4E543F844ACA
4 KVL_F2FE9951_81A2_49ce_B09F_3E7A9EB5821D
5 KVL_DD8717AF_8794_49d3_93CA_026618A33010
6 KVL_63E2C53D_5EBF_4161_AAAB_CB2F4576DAC5
7 KVL_EB1CD2F8_1BD4_4332_8F99_0CDB23CEDC45
8 KVL_671611A7_0E5D_41c5_BB81_920D6FE0462B"

headers=$("$objdump" -p "$dll")

# objdump's reading of .edata gives the ordinal base, the number of entries
# in the export address table (named or not), and each name with its
# ordinal less the base.
base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\)$/\1/p' <<<"$headers")
slots=$(sed -n '/^Number in:/,/^Table Addresses/s/^[[:space:]]*Export Address Table[[:space:]]*\([0-9a-fA-F]*\)$/\1/p' <<<"$headers")
if [[ -z $base || -z $slots ]]; then
    echo "$dll: no export table"
    exit 1
fi
slots=$((16#$slots))
named=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
    sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' |
    while read -r index name; do echo "$((index + base)) $name"; done | sort -n)

status=0
if [[ $named != "$expected" ]]; then
    echo "$dll: the named exports differ from the expected ones (ordinal name):"
    diff <(echo "$expected") <(echo "$named") || true
    status=1
fi
if [[ $slots != 8 ]]; then
    echo "$dll: the export address table has $slots entries, expected 8"
    status=1
fi
if ((status == 0)); then
    echo "$dll exports exactly the eight entry points at ordinals 1 to 8"
fi
exit $status

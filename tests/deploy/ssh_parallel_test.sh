#!/usr/bin/env bash
# deploy/parallel/sweep-over-ssh.sh against a real sshd that this test starts itself on
# loopback, with a host key, a user key and a configuration of its own: three "hosts" (the same
# sshd under three names of a generated ssh configuration, given to the recipe through
# BRENVIK_SSH_OPTS) each run one shard against the loopback fake exchange; the rows copied back
# equal one unsharded run's, and so does the joined report.
#   ssh_parallel_test.sh FAKE_EXCHANGE_SERVER BRENVIK_LOOPBACK BRENVIK_REPORT
set -euo pipefail
server=$(realpath "${1:?}") loopback=$(realpath "${2:?}") report=$(realpath "${3:?}")
here=$(cd "$(dirname "$0")" && pwd)
recipe="$here/../../deploy/parallel/sweep-over-ssh.sh"
hosts=(shard-host-a shard-host-b shard-host-c)
instruments=6
fail_every=20     # two of the 42 downloads fail
start_seconds=10  # for sshd to listen
sshd=/usr/sbin/sshd

fail() { echo "ssh_parallel_test: $*" >&2; exit 1; }
for tool in "$sshd" ssh ssh-keygen parallel; do
  command -v "$tool" > /dev/null || fail "$tool is missing (Debian packages openssh-server and parallel)"
done

dir=$(mktemp -d)
chmod 700 "$dir"
sshd_pid="" server_pid="" made_privsep=""
cleanup() {
  exec 3>&- 2> /dev/null || true
  [ -n "$server_pid" ] && wait "$server_pid" 2> /dev/null || true
  [ -n "$sshd_pid" ] && { kill "$sshd_pid" 2> /dev/null || true; wait "$sshd_pid" 2> /dev/null || true; }
  [ -n "$made_privsep" ] && rmdir "$made_privsep" 2> /dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

# A free TCP port on loopback: nothing answers a connection to it.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    (: < "/dev/tcp/127.0.0.1/$port") 2> /dev/null || { echo "$port"; return; }
  done
}

ssh-keygen -q -t ed25519 -N '' -C brenvik-test-host -f "$dir/host_key"
ssh-keygen -q -t ed25519 -N '' -C brenvik-test-user -f "$dir/user_key"
cp "$dir/user_key.pub" "$dir/authorized_keys"
port=$(free_port)
user=$(id -un)
# Run as root, sshd needs its privilege separation folder, which only its service makes.
if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
  mkdir -m 755 /run/sshd
  made_privsep=/run/sshd
fi
cat > "$dir/sshd_config" <<CONF
ListenAddress 127.0.0.1:$port
HostKey $dir/host_key
PidFile none
AuthorizedKeysFile $dir/authorized_keys
AuthenticationMethods publickey
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin prohibit-password
AllowUsers $user
StrictModes no
PermitUserEnvironment no
X11Forwarding no
AllowTcpForwarding no
CONF
"$sshd" -D -e -f "$dir/sshd_config" 2> "$dir/sshd.log" &
sshd_pid=$!

cat > "$dir/ssh_config" <<CONF
Host ${hosts[*]}
  HostName 127.0.0.1
  Port $port
  User $user
  IdentityFile $dir/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $dir/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  ConnectTimeout 10
CONF
echo "[127.0.0.1]:$port $(cat "$dir/host_key.pub")" > "$dir/known_hosts"
printf '%s\n' "# three names of one sshd" "${hosts[@]}" > "$dir/hosts"

for ((t = 0; t < start_seconds * 10; t++)); do
  (: < "/dev/tcp/127.0.0.1/$port") 2> /dev/null && break
  kill -0 "$sshd_pid" 2> /dev/null || { cat "$dir/sshd.log" >&2; fail "sshd ended"; }
  sleep 0.1
done
answer=$(ssh -F "$dir/ssh_config" -o BatchMode=yes "${hosts[0]}" echo up 2> "$dir/ssh.err") ||
  { cat "$dir/ssh.err" "$dir/sshd.log" >&2; fail "no ssh login to ${hosts[0]}"; }
[ "$answer" = up ] || fail "ssh ran the command wrongly: $answer"

# The fake exchange stops when its standard input (the fifo ctl) reaches end of file.
mkfifo "$dir/ctl" "$dir/ready"
"$server" --instruments "$instruments" --fail-every "$fail_every" < "$dir/ctl" > "$dir/ready" 2> "$dir/server.err" &
server_pid=$!
exec 3> "$dir/ctl"
read -r url ca < "$dir/ready" || fail "the fake exchange did not start"

"$loopback" "$url" "$ca" -out "$dir/all.jsonl" > "$dir/all.summary"
status=0
BRENVIK="$loopback" BRENVIK_ARGS="$url $ca" BRENVIK_REPORT="$report" \
  BRENVIK_SSH_OPTS="-F $dir/ssh_config" "$recipe" "$dir/hosts" "$dir/out" \
  > "$dir/recipe.out" 2> "$dir/recipe.err" 3>&- || status=$?
exec 3>&-
wait "$server_pid"
server_pid=""
[ "$status" -eq 0 ] || { cat "$dir/recipe.err" >&2; tail -n 20 "$dir/sshd.log" >&2; fail "the recipe exited $status"; }

# Every host ran its own shard, over a login of its own, and summed up consistently.
out="$dir/out"
logins=$(grep -c "Accepted publickey for $user from 127.0.0.1" "$dir/sshd.log" || true)
[ "$logins" -eq $((1 + ${#hosts[@]})) ] || fail "sshd saw $logins logins, not one check and one per host"
shard_files=("$out"/shard-*.jsonl)
[ ${#shard_files[@]} -eq ${#hosts[@]} ] || fail "other shard files than ${#hosts[@]}: $(ls "$out")"
summary_values() { sed -n "s/^  \"$1\": \\(-\\{0,1\\}[0-9]*\\),\$/\\1/p" "$out/summaries.txt" | tr '\n' ' '; }
read -r -a shard_of <<< "$(summary_values shard)"
read -r -a shards_of <<< "$(summary_values shards)"
read -r -a symbols_of <<< "$(summary_values symbols)"
read -r -a combos_of <<< "$(summary_values combos)"
read -r -a failed_of <<< "$(summary_values failed)"
[ ${#shard_of[@]} -eq ${#hosts[@]} ] && [ ${#failed_of[@]} -eq ${#hosts[@]} ] ||
  fail "not one summary per host in summaries.txt: $(cat "$out/summaries.txt")"
[ "$(printf '%s\n' "${shard_of[@]}" | sort -n | tr '\n' ' ')" = "0 1 2 " ] || fail "the shards run were ${shard_of[*]}"
total_symbols=0
for ((k = 0; k < ${#hosts[@]}; k++)); do
  i=${shard_of[k]} symbols=${symbols_of[k]} combos=${combos_of[k]} failed=${failed_of[k]}
  [ "${shards_of[k]}" -eq ${#hosts[@]} ] || fail "shard $i ran as one of ${shards_of[k]}"
  [ $((combos % 16)) -eq 0 ] && [ $((combos / 16 + failed)) -eq $((7 * symbols)) ] ||
    fail "shard $i: combos=$combos failed=$failed do not add up to 7 x $symbols symbols"
  [ "$(wc -l < "$out/shard-$i.jsonl")" -eq $((combos + failed)) ] || fail "shard $i came back with other rows than its summary counts"
  total_symbols=$((total_symbols + symbols))
done
grep -q "\"symbols\": $total_symbols," "$dir/all.summary" ||
  fail "the shards swept $total_symbols instruments, the unsharded run: $(grep symbols "$dir/all.summary")"

# The rows copied back, without their run time and host, are those of the unsharded run.
strip() { sed -E 's/^\{"run_at":"[^"]*","host":"[^"]*",/{/' "$@" | LC_ALL=C sort; }
strip "$dir/all.jsonl" > "$dir/all.rows"
strip "$out"/shard-*.jsonl > "$dir/shards.rows"
cmp -s "$dir/all.rows" "$dir/shards.rows" ||
  fail "the shards differ from the unsharded run: $(diff "$dir/all.rows" "$dir/shards.rows" | head -5)"

# The joined report's tables equal the unsharded run's, except the overview and the runs,
# which count files and name each run.
[ -s "$out/report.html" ] || fail "the recipe wrote no page"
cmp -s "$out/report.txt" "$dir/recipe.out" || fail "report.txt is not what the recipe printed"
tables() { awk 'BEGIN { RS = ""; ORS = "\n\n" } !/^(Overview|Input files)/' "$@"; }
"$report" "$dir/all.jsonl" | tables > "$dir/all.report"
tables "$out/report.txt" > "$dir/shards.report"
grep -q '^Failed downloads' "$dir/all.report" || fail "no failed download to compare"
cmp -s "$dir/all.report" "$dir/shards.report" ||
  fail "the joined report differs: $(diff "$dir/all.report" "$dir/shards.report" | head -5)"

echo "ssh_parallel_test: ${#hosts[@]} hosts over ssh equal the unsharded run ($(wc -l < "$dir/all.rows") rows)"

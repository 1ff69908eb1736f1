# bash completion for strtool, the Corvane stream-file tool

_strtool()
{
    local cur prev words cword
    _init_completion || return

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W 'build info extract play render graph check --help --version' -- "$cur"))
        return
    fi

    case $prev in
        --cue | --level | --branch | --volume | --seconds | --read | --at)
            return
            ;;
        --names)
            _filedir
            return
            ;;
        --all)
            _filedir -d
            return
            ;;
    esac

    local command=${words[1]}
    if [[ $cur == -* ]]; then
        case $command in
            info) COMPREPLY=($(compgen -W '--json' -- "$cur")) ;;
            extract) COMPREPLY=($(compgen -W '--all --names' -- "$cur")) ;;
            play) COMPREPLY=($(compgen -W '--cue --level --branch --volume --seconds --trace --read' -- "$cur")) ;;
            render) COMPREPLY=($(compgen -W '--cue --level --volume --seconds --at --trace' -- "$cur")) ;;
        esac
        return
    fi

    case $command in
        build)
            if ((cword == 2)); then _filedir json; else _filedir str; fi
            ;;
        info | play | check)
            _filedir str
            ;;
        graph)
            if ((cword == 2)); then _filedir str; else _filedir '@(svg|png|dot)'; fi
            ;;
        extract)
            if ((cword == 2)); then _filedir str; elif ((cword == 4)); then _filedir; fi
            ;;
        render)
            if ((cword == 2)); then _filedir str; else _filedir wav; fi
            ;;
    esac
} &&
    complete -F _strtool strtool
